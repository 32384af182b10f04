// Zip archives: writing, reading entries, broken files and refusal of
// entry names that would escape the target folder.
#include "platform/zipreader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ZipTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path(const QString &name) const { return dir.filePath(name); }

    // Writes an archive with the given entries; returns its path.
    QString makeZip(const QString &name, const QList<QPair<QString, QByteArray>> &entries)
    {
        const QString p = path(name);
        ZipWriter w;
        EXPECT_TRUE(w.create(p));
        for (const auto &e : entries)
            EXPECT_TRUE(w.add(e.first, e.second)) << e.first.toStdString();
        EXPECT_TRUE(w.commit());
        return p;
    }

    // Every file and folder below folder, relative to it.
    static QStringList tree(const QString &folder)
    {
        QStringList out;
        // Hidden entries are included and subfolders are walked, so a stray file anywhere below
        // the folder shows up in the list.
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out.append(QDir(folder).relativeFilePath(it.next()));
        // Sorting makes the result independent of iteration order, so tests can compare against a
        // fixed list.
        out.sort();
        // EXPECT_ rather than ASSERT_ because gtest's fatal assertions only work in functions
        // returning void; a failed step is still reported and the path is returned anyway.
        return out;
    }

    static QByteArray readFile(const QString &p)
    {
        QFile f(p);
        // An unreadable file gives a marker that differs from any expected content, including an
        // empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // The reader and writer work only inside this folder, which each test gets fresh.
    QTemporaryDir dir;
};

TEST_F(ZipTest, WrittenEntriesReadBackWithCaseInsensitiveLookup)
{
    // The buffer is filled with shifting byte values rather than one constant, so a reader that
    // returns zeros or a repeated chunk fails the comparison; for example, i = 1 gives 7919 % 251
    // = 138.
    QByteArray big(300000, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char((i * 7919) % 251);
    const QString p = makeZip(QStringLiteral("a.zip"), {
        {QStringLiteral("Motrix.dll"), QByteArray("database")},
        {QStringLiteral("foto/Big.bin"), big},
        {QStringLiteral("Čeština.txt"), QByteArray("text")},
        {QStringLiteral("empty.txt"), QByteArray()},
    });

    ZipReader z;
    ASSERT_EQ(z.open(p), ZipReader::Opened);
    EXPECT_EQ(z.entries().size(), 4);
    // Entry names come back exactly as stored, including non-ASCII letters.
    EXPECT_TRUE(z.entries().contains(QStringLiteral("Čeština.txt")));

    bool ok = false;
    EXPECT_EQ(z.read(QStringLiteral("Motrix.dll"), &ok), QByteArray("database"));
    EXPECT_TRUE(ok);
    // Lookups ignore case, including the non-ASCII Č/č pair and folder parts of the name.
    EXPECT_EQ(z.read(QStringLiteral("MOTRIX.DLL")), QByteArray("database"));
    EXPECT_EQ(z.read(QStringLiteral("FOTO/big.BIN")), big);
    EXPECT_TRUE(z.contains(QStringLiteral("čEŠTINA.TXT")));
    EXPECT_EQ(z.read(QStringLiteral("empty.txt"), &ok), QByteArray());
    EXPECT_TRUE(ok);

    EXPECT_FALSE(z.contains(QStringLiteral("none.txt")));
    // A missing entry also reads as empty, so only ok tells it apart from empty.txt above.
    EXPECT_TRUE(z.read(QStringLiteral("none.txt"), &ok).isEmpty());
    EXPECT_FALSE(ok);
}

TEST_F(ZipTest, ExactNameWinsOverOtherCase)
{
    const QString p = makeZip(QStringLiteral("case.zip"), {
        {QStringLiteral("readme.txt"), QByteArray("lower")},
        {QStringLiteral("README.txt"), QByteArray("upper")},
    });
    ZipReader z;
    ASSERT_EQ(z.open(p), ZipReader::Opened);
    // When two entries differ only in case, the exact spelling decides which one is read.
    EXPECT_EQ(z.read(QStringLiteral("README.txt")), QByteArray("upper"));
    EXPECT_EQ(z.read(QStringLiteral("readme.txt")), QByteArray("lower"));
}

TEST_F(ZipTest, OverwritingAnEntryKeepsTheLastData)
{
    const QString p = makeZip(QStringLiteral("o.zip"), {
        {QStringLiteral("x.txt"), QByteArray("first")},
        {QStringLiteral("x.txt"), QByteArray("second")},
    });
    ZipReader z;
    ASSERT_EQ(z.open(p), ZipReader::Opened);
    // Adding the same name twice leaves one entry holding the later data.
    EXPECT_EQ(z.entries(), QStringList{QStringLiteral("x.txt")});
    EXPECT_EQ(z.read(QStringLiteral("x.txt")), QByteArray("second"));
}

TEST_F(ZipTest, EmptyArchiveExistsAndOpens)
{
    // Committing with no entries still writes a file the reader accepts.
    const QString p = makeZip(QStringLiteral("empty.zip"), {});
    ZipReader z;
    ASSERT_EQ(z.open(p), ZipReader::Opened);
    EXPECT_TRUE(z.entries().isEmpty());
}

TEST_F(ZipTest, WriterWithoutCommitLeavesOldFile)
{
    const QString p = makeZip(QStringLiteral("keep.zip"), {{QStringLiteral("a.txt"), QByteArray("a")}});
    const QByteArray before = readFile(p);
    {
        ZipWriter w;
        ASSERT_TRUE(w.create(p));
        ASSERT_TRUE(w.add(QStringLiteral("b.txt"), QByteArray("b")));
    }
    EXPECT_EQ(readFile(p), before);
}

TEST_F(ZipTest, MissingAndUnreadableFiles)
{
    ZipReader z;
    EXPECT_EQ(z.open(path(QStringLiteral("none.zip"))), ZipReader::Missing);
    EXPECT_FALSE(z.isOpen());

    // One reader is reused across cases, so each failed open must also reset it to not open.
    struct Case { const char *name; QByteArray content; };
    const Case cases[] = {
        {"text.zip", QByteArray("this is a plain text file, not an archive\n")},
        {"zero.zip", QByteArray()},
        {"cut.zip", QByteArray("PK\x03\x04\x14\x00\x00\x00", 8)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(path(QString::fromLatin1(c.name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        EXPECT_EQ(z.open(f.fileName()), ZipReader::Unreadable);
        EXPECT_FALSE(z.isOpen());
        EXPECT_FALSE(z.contains(QStringLiteral("x")));
        EXPECT_FALSE(z.extractAll(path(QStringLiteral("out"))));
    }
    // A folder path counts as unreadable, not missing.
    EXPECT_EQ(z.open(dir.path()), ZipReader::Unreadable);
}

TEST_F(ZipTest, DamagedEntryDataIsReportedNotReturned)
{
    // Data that does not compress, so the damaged bytes surely hit it.
    QByteArray content(20000, '\0');
    // Each step's top byte gives data with no pattern for the compressor to shrink.
    quint32 seed = 12345;
    for (char &c : content) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 24);
    }
    const QString p = makeZip(QStringLiteral("bad.zip"), {{QStringLiteral("data.txt"), content}});
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // Flip bytes inside the entry data (the local header takes 38 bytes).
    for (int i = 1000; i < 1010; ++i)
        bytes[i] = char(~bytes[i]);
    // The changed bytes are written back at the same offsets, so the file length and the central
    // directory stay intact and open still succeeds.
    f.seek(0);
    f.write(bytes);
    f.close();

    ZipReader z;
    ASSERT_EQ(z.open(p), ZipReader::Opened);
    // ok starts true so the check proves read sets it to false.
    bool ok = true;
    EXPECT_TRUE(z.read(QStringLiteral("data.txt"), &ok).isEmpty());
    EXPECT_FALSE(ok);
    QString error;
    EXPECT_FALSE(z.extractAll(path(QStringLiteral("out")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("data.txt")));
    // The failed entry leaves no partial file behind.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("out/data.txt"))));
}

TEST_F(ZipTest, ExtractAllKeepsSubFolders)
{
    // The entries cover a folder entry ending in "/", backslash separators, and a "./" prefix,
    // which the expected tree shows become real folders and a plain name.
    const QString p = makeZip(QStringLiteral("tree.zip"), {
        {QStringLiteral("root.txt"), QByteArray("r")},
        {QStringLiteral("foto/"), QByteArray()},
        {QStringLiteral("lang/cz/resLang.dll"), QByteArray("cz")},
        {QStringLiteral("win\\style\\a.txt"), QByteArray("w")},
        {QStringLiteral("./dot.txt"), QByteArray("d")},
    });
    ZipReader z;
    ASSERT_EQ(z.open(p), ZipReader::Opened);
    const QString out = path(QStringLiteral("out/new"));
    QString error;
    ASSERT_TRUE(z.extractAll(out, &error)) << error.toStdString();
    EXPECT_EQ(tree(out), (QStringList{"dot.txt", "foto", "lang", "lang/cz", "lang/cz/resLang.dll",
                                      "root.txt", "win", "win/style", "win/style/a.txt"}));
    EXPECT_TRUE(QFileInfo(out + QStringLiteral("/foto")).isDir());
    EXPECT_EQ(readFile(out + QStringLiteral("/lang/cz/resLang.dll")), QByteArray("cz"));
    EXPECT_EQ(readFile(out + QStringLiteral("/root.txt")), QByteArray("r"));

    // Extracting again replaces the files.
    ASSERT_TRUE(z.extractAll(out, &error)) << error.toStdString();
    EXPECT_EQ(readFile(out + QStringLiteral("/win/style/a.txt")), QByteArray("w"));
}

class ZipSlipTest : public ZipTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(ZipSlipTest, UnsafeEntryRefusedAndNothingWritten)
{
    // The parameter is one entry name that must be refused.
    const QString bad = QString::fromUtf8(GetParam());
    // The good entry comes first: it must not be written either.
    const QString p = makeZip(QStringLiteral("evil.zip"), {
        {QStringLiteral("good.txt"), QByteArray("good")},
        {QStringLiteral("sub/good.txt"), QByteArray("good")},
        {bad, QByteArray("evil")},
    });
    ZipReader z;
    ASSERT_EQ(z.open(p), ZipReader::Opened);
    // The reader still lists the bad name; the refusal happens only at extraction.
    ASSERT_TRUE(z.entries().contains(bad));

    const QString out = path(QStringLiteral("a/b/out"));
    QString error;
    EXPECT_FALSE(z.extractAll(out, &error));
    EXPECT_TRUE(error.contains(bad)) << error.toStdString();
    // The whole temporary folder holds only the archive, so neither the good entries nor the out
    // folder or its parents a/b were created.
    EXPECT_TRUE(tree(dir.path()) == (QStringList{"evil.zip"})) << tree(dir.path()).join(' ').toStdString();
}

// The names cover parent steps with both separators, absolute paths with both separators, drive
// prefixes with and without a slash, and "sub/..", which resolves to the target folder itself.
INSTANTIATE_TEST_SUITE_P(Names, ZipSlipTest,
                         ::testing::Values("../evil.txt", "/abs.txt", "a/../../b", "..\\evil.txt",
                                           "a\\..\\..\\b", "\\abs.txt", "C:evil.txt", "c:/evil.txt",
                                           "sub/.."));

} // namespace
