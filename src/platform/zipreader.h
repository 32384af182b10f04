#pragma once
// Zip archives (libzip): the resource archives and program-update archives.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct zip;

class ZipReader
{
public:
    enum OpenResult { Opened = 0, Unreadable = 1, Missing = 2 };

    ZipReader() = default;
    ~ZipReader();
    ZipReader(const ZipReader &) = delete;
    ZipReader &operator=(const ZipReader &) = delete;

    OpenResult open(const QString &path);
    void close();
    bool isOpen() const { return m_zip != nullptr; }

    QStringList entries() const;
    // Entry names are matched exactly first, then without regard to letter case.
    bool contains(const QString &name) const;
    // The entry's bytes; ok tells whether it could be read.
    QByteArray read(const QString &name, bool *ok = nullptr) const;
    // Unpacks every entry below folder, keeping relative paths. Entries with an
    // absolute path or a ".." part are refused: nothing is written for them and
    // the result is false with error naming the entry.
    bool extractAll(const QString &folder, QString *error = nullptr) const;

private:
    long long indexOf(const QString &name) const;
    zip *m_zip = nullptr;
};

// Writes zip archives (installation builder, backups, tests).
class ZipWriter
{
public:
    ZipWriter() = default;
    ~ZipWriter();
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    bool create(const QString &path);  // overwrites an existing file
    bool add(const QString &name, const QByteArray &data);
    bool commit();                     // writes and closes; false on failure

private:
    zip *m_zip = nullptr;
    QString m_path;
    QList<QByteArray> m_buffers; // entry data, read by libzip only at commit
};
