// Protected passwords: secretbox with a per-user key file.
#include "platform/secrets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Each test points the key file into a fresh folder, through folders that don't exist yet, so the
// first protect must create them; TearDown returns to the default path.
class SecretsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        keyPath = dir.filePath(QStringLiteral("config/sub/motrix.key"));
        secrets::setKeyFilePath(keyPath);
    }
    void TearDown() override { secrets::setKeyFilePath(QString()); }

    QTemporaryDir dir;
    QString keyPath;
};

TEST_F(SecretsTest, RoundTripCreatesOwnerOnlyKeyFile)
{
    // Non-ASCII letters, quotes and a percent sign check that encoding survives the round trip.
    const QString clear = QStringLiteral("Heslo-řž 123 \"'%");
    const QString stored = secrets::protect(clear);
    EXPECT_TRUE(secrets::isProtected(stored));
    EXPECT_TRUE(stored.startsWith(QLatin1String(secrets::kMarker)));
    EXPECT_FALSE(stored.contains(clear));
    EXPECT_EQ(secrets::reveal(stored), clear);

    const QFileInfo key(keyPath);
    ASSERT_TRUE(key.exists());
    // The key file holds 32 bytes; masking with 07777 includes the setuid, setgid and sticky bits,
    // so the mode must be exactly owner read and write.
    EXPECT_EQ(key.size(), 32);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(keyPath).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(SecretsTest, SameValueProtectsDifferentlyEachTime)
{
    const QString a = secrets::protect(QStringLiteral("tajne"));
    const QString b = secrets::protect(QStringLiteral("tajne"));
    // The same value stores differently on each call, yet both reveal it.
    EXPECT_NE(a, b);
    EXPECT_EQ(secrets::reveal(a), secrets::reveal(b));
}

TEST_F(SecretsTest, ClearTextAndEmptyValuesPassThrough)
{
    // Values without the marker pass through unchanged, and empty stays empty both ways.
    EXPECT_EQ(secrets::reveal(QStringLiteral("old clear password")), QStringLiteral("old clear password"));
    EXPECT_FALSE(secrets::isProtected(QStringLiteral("old clear password")));
    EXPECT_EQ(secrets::protect(QString()), QString());
    EXPECT_EQ(secrets::reveal(QString()), QString());
}

TEST_F(SecretsTest, DamagedValuesRevealNothing)
{
    const QString stored = secrets::protect(QStringLiteral("tajne heslo"));
    const QString marker = QLatin1String(secrets::kMarker);
    QString flipped = stored;
    // Change one character of the ciphertext part, keeping valid base64.
    const qsizetype at = marker.size() + 40;
    flipped[at] = flipped[at] == 'A' ? 'B' : 'A';

    // The marker alone, invalid base64, too little data, a truncated value and non-Latin
    // characters all reveal an empty string, never the stored text.
    const QString cases[] = {
        flipped,
        marker,
        marker + QStringLiteral("!!not base64!!"),
        marker + QStringLiteral("AAAA"),
        stored.left(stored.size() - 4),
        marker + QStringLiteral("čž"),
    };
    for (const QString &c : cases) {
        SCOPED_TRACE(c.toStdString());
        EXPECT_EQ(secrets::reveal(c), QString());
    }
}

TEST_F(SecretsTest, OtherKeyCannotReveal)
{
    const QString stored = secrets::protect(QStringLiteral("tajne"));
    secrets::setKeyFilePath(dir.filePath(QStringLiteral("other.key")));
    // Under a different key nothing is revealed.
    EXPECT_EQ(secrets::reveal(stored), QString());
    // Revealing does not make a key file.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("other.key"))));
    secrets::setKeyFilePath(keyPath);
    EXPECT_EQ(secrets::reveal(stored), QStringLiteral("tajne"));
}

TEST_F(SecretsTest, DamagedKeyFileIsKeptAndValueStaysReadable)
{
    QFile f(keyPath);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(keyPath).absolutePath()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("short");
    f.close();
    const QString stored = secrets::protect(QStringLiteral("tajne"));
    // A key file of the wrong size is left untouched, yet the value still round-trips.
    EXPECT_EQ(secrets::reveal(stored), QStringLiteral("tajne"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("short"));
}

TEST(SecretsDefault, KeyFileLivesInUserConfigFolder)
{
    secrets::setKeyFilePath(QString());
    EXPECT_TRUE(secrets::keyFilePath().endsWith(QStringLiteral("/motrix.key")));
    // In Qt's test mode the config folder path contains ".qttest", so the default key file is kept
    // away from real user configuration.
    EXPECT_TRUE(secrets::keyFilePath().contains(QStringLiteral(".qttest")));
}

} // namespace
