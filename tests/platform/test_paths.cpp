// Path helpers: native separators, folders ending with one separator,
// and names from outside reduced to plain file names.
#include "platform/paths.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString S = QString(QDir::separator());

TEST(Paths, FolderEndsWithExactlyOneSeparator)
{
    EXPECT_EQ(paths::folder(QStringLiteral("/tmp/a")), QDir::toNativeSeparators(QStringLiteral("/tmp/a/")));
    EXPECT_EQ(paths::folder(QStringLiteral("/tmp/a/")), paths::folder(QStringLiteral("/tmp/a")));
    EXPECT_EQ(paths::folder(QStringLiteral("\\tmp\\a\\")), paths::folder(QStringLiteral("/tmp/a")));
    EXPECT_EQ(paths::folder(QString()), QString());
}

TEST(Paths, JoinHandlesBothSeparatorsInNames)
{
    const QString base = paths::folder(QStringLiteral("/data/motrix"));
    EXPECT_EQ(paths::join(QStringLiteral("/data/motrix"), QStringLiteral("foto\\123\\a.jpg")),
              base + QStringLiteral("foto") + S + QStringLiteral("123") + S + QStringLiteral("a.jpg"));
    EXPECT_EQ(paths::join(base, QStringLiteral("/x.txt")), base + QStringLiteral("x.txt"));
    EXPECT_EQ(paths::join(base, QStringLiteral("\\\\x.txt")), base + QStringLiteral("x.txt"));
}

TEST(Paths, PlainFileNameDropsFoldersAndDotDot)
{
    struct Case { const char *in; const char *out; };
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

TEST(Paths, LocalFolderIsNoNetworkShare)
{
    QTemporaryDir dir;
    EXPECT_FALSE(paths::isNetworkPath(dir.path()));
    EXPECT_TRUE(paths::isNetworkPath(QStringLiteral("\\\\server\\share\\Motrix")));
    EXPECT_TRUE(paths::userHomeFolder().endsWith(S));
}

} // namespace
