// Path helpers: native separators, folders ending with one separator,
// and names from outside reduced to plain file names.
#include "platform/paths.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The platform's native separator, used to build expected paths.
const QString S = QString(QDir::separator());

TEST(Paths, FolderEndsWithExactlyOneSeparator)
{
    // A trailing separator is added once, backslashes are treated like slashes, and the result
    // uses native separators; an empty path stays empty rather than becoming a lone separator.
    EXPECT_EQ(paths::folder(QStringLiteral("/tmp/a")), QDir::toNativeSeparators(QStringLiteral("/tmp/a/")));
    EXPECT_EQ(paths::folder(QStringLiteral("/tmp/a/")), paths::folder(QStringLiteral("/tmp/a")));
    EXPECT_EQ(paths::folder(QStringLiteral("\\tmp\\a\\")), paths::folder(QStringLiteral("/tmp/a")));
    EXPECT_EQ(paths::folder(QString()), QString());
}

TEST(Paths, JoinHandlesBothSeparatorsInNames)
{
    const QString base = paths::folder(QStringLiteral("/data/motrix"));
    // Backslashes in the name become folder levels, so a name from a Windows-style source still
    // lands in subfolders of base.
    EXPECT_EQ(paths::join(QStringLiteral("/data/motrix"), QStringLiteral("foto\\123\\a.jpg")),
              base + QStringLiteral("foto") + S + QStringLiteral("123") + S + QStringLiteral("a.jpg"));
    // Leading separators of the name are dropped, one or two (the literal holds two backslashes),
    // so the result stays under base instead of becoming absolute.
    EXPECT_EQ(paths::join(base, QStringLiteral("/x.txt")), base + QStringLiteral("x.txt"));
    EXPECT_EQ(paths::join(base, QStringLiteral("\\\\x.txt")), base + QStringLiteral("x.txt"));
}

TEST(Paths, PlainFileNameDropsFoldersAndDotDot)
{
    struct Case { const char *in; const char *out; };
    // The last part after either separator is kept; a last part of ".", ".." (even with spaces
    // around) or nothing, as after a trailing separator, gives an empty name.
    const Case cases[] = {
        {"../../etc/passwd", "passwd"},
        {"..\\x\\y.jpg", "y.jpg"},
        {"C:\\fotos\\auto 1.jpg", "auto 1.jpg"},
        {"plain.txt", "plain.txt"},
        {"..", ""},
        {".", ""},
        {" .. ", ""},
        {"folder/", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(paths::plainFileName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    }
}

// Identifiers from the portal, feeds or database rows become file names only
// when they are one plain name inside the folder.
TEST(Paths, SafeFileInRefusesEverythingButAPlainName)
{
    const QString base = paths::folder(QStringLiteral("/data/Foto"));
    struct Case { QString name; bool plain; };
    // Refused: names of only dots ("..." too, while "a..b" and ".hidden" pass), any separator, a
    // colon (drive or stream), control characters including NUL and DEL, wildcard and redirection
    // characters, device names in any case with or without an extension, and names over 255
    // characters.
    const Case cases[] = {
        {QStringLiteral("f260101120000001.jpg"), true},
        {QStringLiteral("f260101120000001i"), true},
        {QStringLiteral("auto 1.jpg"), true},
        {QStringLiteral("žluťoučký kůň.jpg"), true},
        {QStringLiteral("..."), false},
        {QStringLiteral("a..b"), true},
        {QStringLiteral(".hidden"), true},
        {QStringLiteral("console.jpg"), true},
        {QString(), false},
        {QStringLiteral("."), false},
        {QStringLiteral(".."), false},
        {QStringLiteral(" .. "), false},
        {QStringLiteral("../victim"), false},
        {QStringLiteral("..\\victim"), false},
        {QStringLiteral("sub/f1.jpg"), false},
        {QStringLiteral("sub\\f1.jpg"), false},
        {QStringLiteral("/etc/passwd"), false},
        {QStringLiteral("\\\\server\\share\\f1"), false},
        {QStringLiteral("C:f1.jpg"), false},
        {QStringLiteral("C:\\Windows\\f1"), false},
        {QStringLiteral("f1.jpg:stream"), false},
        {QString::fromUtf8("f1\0.jpg", 7), false},
        {QStringLiteral("f1\n.jpg"), false},
        {QStringLiteral("f1\t"), false},
        {QStringLiteral("f1\x7f"), false},
        {QStringLiteral("f1?.jpg"), false},
        {QStringLiteral("f1*"), false},
        {QStringLiteral("<f1>"), false},
        {QStringLiteral("f1|x"), false},
        {QStringLiteral("\"f1\""), false},
        {QStringLiteral("CON"), false},
        {QStringLiteral("nul.jpg"), false},
        {QStringLiteral("Com1.jpg"), false},
        {QStringLiteral("LPT9"), false},
        {QString(256, QLatin1Char('a')), false},
        {QString(255, QLatin1Char('a')), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(paths::isPlainFileName(c.name), c.plain);
        // Both functions run on the same cases, so they can't disagree; safeFileIn gives the
        // folder with the name for a plain name and an empty string otherwise.
        EXPECT_EQ(paths::safeFileIn(QStringLiteral("/data/Foto"), c.name), c.plain ? base + c.name : QString());
    }
    // Without a folder nothing is named (never the working folder).
    EXPECT_EQ(paths::safeFileIn(QString(), QStringLiteral("f1.jpg")), QString());
    // A base that already ends with a separator doesn't get a second one.
    EXPECT_EQ(paths::safeFileIn(base, QStringLiteral("f1.jpg")), base + QStringLiteral("f1.jpg"));
}

TEST(Paths, LocalFolderIsNoNetworkShare)
{
    QTemporaryDir dir;
    // A temporary folder is local; a path starting with two backslashes counts as a network share.
    EXPECT_FALSE(paths::isNetworkPath(dir.path()));
    EXPECT_TRUE(paths::isNetworkPath(QStringLiteral("\\\\server\\share\\Motrix")));
    EXPECT_TRUE(paths::userHomeFolder().endsWith(S));
}

} // namespace
