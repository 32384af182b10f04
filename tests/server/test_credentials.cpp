// Dealer passwords as Argon2id hashes and the session identifiers.
#include "credentials.h"

#include <gtest/gtest.h>

namespace {

TEST(Credentials, PasswordsAreKeptOnlyAsSaltedArgon2idHashes)
{
    const QString password = QStringLiteral("Heslo&uid=2+%41 řž");
    // hashPassword returns the encoded string that verifyPassword later takes as its stored value.
    const QByteArray stored = credentials::hashPassword(password);
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_TRUE(stored.startsWith("$argon2id$")) << stored.toStdString();
    EXPECT_FALSE(stored.contains(password.toUtf8()));
    EXPECT_NE(credentials::hashPassword(password), stored) << "every hash has its own salt";

    struct Case {
        const char *name;
        QByteArray stored;
        QString password;
        bool accepted;
    };
    // The rejected cases are a password differing in its last letter, empty inputs, a row holding
    // the password itself, a truncated hash and an argon2i string. Of these cases, only the
    // complete argon2id hash of the same password verifies.
    const Case cases[] = {
        {"the same password", stored, password, true},
        {"another password", stored, QStringLiteral("Heslo&uid=2+%41 rz"), false},
        {"an empty password", stored, QString(), false},
        {"an empty row", QByteArray(), QString(), false},
        {"a password stored in clear", password.toUtf8(), password, false},
        {"a cut hash", stored.left(stored.size() - 5), password, false},
        {"another kind of hash", QByteArray("$argon2i$v=19$m=4096,t=3,p=1$c2FsdHNhbHQ$aGFzaA"), password, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(credentials::verifyPassword(c.stored, c.password), c.accepted);
    }
}

TEST(Credentials, SessionIdentifiersAreRandomAndCheckedBeforeUse)
{
    const QString a = credentials::newSessionId();
    const QString b = credentials::newSessionId();
    EXPECT_TRUE(credentials::isSessionId(a)) << a.toStdString();
    EXPECT_TRUE(credentials::isSessionId(b));
    EXPECT_NE(a, b);

    // Of these cases, only 64 lowercase hexadecimal characters pass. Uppercase letters, 63 or 65
    // characters, and quotes or blanks are refused.
    const struct {
        const char *text;
        bool valid;
    } cases[] = {
        {"", false},
        {"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", true},
        {"0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef", false},
        {"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde", false},
        {"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0", false},
        {"' OR 1=1 --456789abcdef0123456789abcdef0123456789abcdef0123456789", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(credentials::isSessionId(QString::fromLatin1(c.text)), c.valid) << c.text;
}

} // namespace
