#pragma once
// The portal's wire format on the server side: a command's form body read
// into its parameters (strictly: a body that is not clean form text is
// refused as a whole), and an answer written as name=value pairs.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace wire {

using Pairs = QList<QPair<QString, QString>>;

struct Request {
    Pairs params;        // decoded from Windows-1250, in the order sent
    bool hasFile = false;
    QByteArray file;     // an upload's bytes after the blank line
    QString error;       // why the body was refused; empty when it was read

    bool ok() const { return error.isEmpty(); }
    // The first value of the name (names compared exactly); empty when absent.
    QString value(const QString &name) const;
    bool has(const QString &name) const;
};

inline constexpr int kMaxParams = 500;
inline constexpr int kMaxNameLength = 64;

// upload: the body is parameters, "\n\n" and then a file's bytes.
Request parseRequest(const QByteArray &body, bool upload);
// name=value pairs separated by ";", each value form-encoded.
QByteArray answer(const Pairs &values);

} // namespace wire
