#include "platform/zipreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zip.h>

#include <algorithm>
#include <functional>

namespace {

// Entry names as the program sees them (libzip guesses CP437 or UTF-8).
QString entryName(zip_t *za, zip_uint64_t index)
{
    const char *name = zip_get_name(za, index, ZIP_FL_ENC_GUESS);
    return name ? QString::fromUtf8(name) : QString();
}

// An entry name that would land outside the target folder: absolute
// ("/x", "\x", "C:x") or with a ".." part under either separator.
bool isUnsafeName(const QString &name)
{
    if (name.startsWith('/') || name.startsWith('\\'))
        return true;
    if (name.size() >= 2 && name.at(1) == ':' && name.at(0).isLetter())
        return true;
    QString n = name;
    n.replace('\\', '/');
    const QStringList parts = n.split('/');
    return std::any_of(parts.cbegin(), parts.cend(),
                       [](const QString &p) { return p == QLatin1String(".."); });
}

// Streams one entry to sink in chunks; false on a read error (damaged data, bad CRC).
bool readEntry(zip_t *za, zip_uint64_t index, const std::function<bool(const char *, qint64)> &sink)
{
    zip_file_t *zf = zip_fopen_index(za, index, 0);
    if (!zf)
        return false;
    char buf[64 * 1024];
    bool ok = true;
    for (;;) {
        const zip_int64_t n = zip_fread(zf, buf, sizeof buf);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!sink(buf, n)) {
            ok = false;
            break;
        }
    }
    // zip_fclose reports a CRC mismatch found at the end of the data.
    if (zip_fclose(zf) != 0)
        ok = false;
    return ok;
}

} // namespace

// ---- ZipReader ----

ZipReader::~ZipReader()
{
    close();
}

ZipReader::OpenResult ZipReader::open(const QString &path)
{
    close();
    const QFileInfo info(path);
    if (!info.exists())
        return Missing;
    // libzip takes an empty file for an empty archive; for us it is broken.
    if (!info.isFile() || info.size() == 0)
        return Unreadable;
    int err = 0;
    m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!m_zip)
        return err == ZIP_ER_NOENT ? Missing : Unreadable;
    return Opened;
}

void ZipReader::close()
{
    if (m_zip) {
        zip_discard(m_zip);
        m_zip = nullptr;
    }
}

QStringList ZipReader::entries() const
{
    QStringList out;
    if (!m_zip)
        return out;
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i)
        out.append(entryName(m_zip, zip_uint64_t(i)));
    return out;
}

long long ZipReader::indexOf(const QString &name) const
{
    if (!m_zip || name.isEmpty())
        return -1;
    const zip_int64_t exact = zip_name_locate(m_zip, name.toUtf8().constData(), 0);
    if (exact >= 0)
        return exact;
    // libzip's own case folding is ASCII only; compare as text for Czech names.
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i)
        if (entryName(m_zip, zip_uint64_t(i)).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool ZipReader::contains(const QString &name) const
{
    return indexOf(name) >= 0;
}

QByteArray ZipReader::read(const QString &name, bool *ok) const
{
    QByteArray data;
    const long long index = indexOf(name);
    bool good = index >= 0;
    if (good) {
        zip_stat_t st;
        zip_stat_init(&st);
        // Reserve what the directory promises, but never trust a huge figure.
        if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            data.reserve(qsizetype(std::min<zip_uint64_t>(st.size, 64u * 1024 * 1024)));
        good = readEntry(m_zip, zip_uint64_t(index), [&data](const char *buf, qint64 n) {
            data.append(buf, qsizetype(n));
            return true;
        });
    }
    if (!good)
        data.clear();
    if (ok)
        *ok = good;
    return data;
}

bool ZipReader::extractAll(const QString &folder, QString *error) const
{
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    if (!m_zip)
        return fail(QStringLiteral("archive is not open"));

    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    QStringList names;
    names.reserve(qsizetype(count));
    // Every name is checked before anything is written.
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString name = entryName(m_zip, zip_uint64_t(i));
        if (isUnsafeName(name))
            return fail(QStringLiteral("unsafe entry name refused: %1").arg(name));
        names.append(name);
    }

    const QDir root(folder);
    if (!root.mkpath(QStringLiteral(".")))
        return fail(QStringLiteral("cannot create folder %1").arg(folder));
    const QString rootPath = QDir::cleanPath(root.absolutePath());

    for (zip_int64_t i = 0; i < count; ++i) {
        QString rel = names.at(i);
        rel.replace('\\', '/');
        const bool isFolder = rel.endsWith('/');
        const QString target = QDir::cleanPath(rootPath + '/' + rel);
        if (target != rootPath && !target.startsWith(rootPath + '/'))
            return fail(QStringLiteral("unsafe entry name refused: %1").arg(names.at(i)));
        if (isFolder || target == rootPath) {
            if (!QDir().mkpath(target))
                return fail(QStringLiteral("cannot create folder %1").arg(target));
            continue;
        }
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            return fail(QStringLiteral("cannot create folder for %1").arg(names.at(i)));
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
        const bool read = readEntry(m_zip, zip_uint64_t(i), [&out](const char *buf, qint64 n) {
            return out.write(buf, n) == n;
        });
        if (!read) {
            out.cancelWriting();
            return fail(QStringLiteral("cannot unpack %1").arg(names.at(i)));
        }
        if (!out.commit())
            return fail(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
    }
    return true;
}

// ---- ZipWriter ----

ZipWriter::~ZipWriter()
{
    // Not committed: drop everything, the file stays as it was.
    if (m_zip)
        zip_discard(m_zip);
}

bool ZipWriter::create(const QString &path)
{
    if (m_zip)
        zip_discard(m_zip);
    m_buffers.clear();
    m_path = path;
    int err = 0;
    m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    return m_zip != nullptr;
}

bool ZipWriter::add(const QString &name, const QByteArray &data)
{
    if (!m_zip || name.isEmpty())
        return false;
    // libzip reads the buffer only when the archive is written; keep it until then.
    m_buffers.append(data);
    const QByteArray &kept = m_buffers.last();
    zip_source_t *src = zip_source_buffer(m_zip, kept.constData(), zip_uint64_t(kept.size()), 0);
    if (!src) {
        m_buffers.removeLast();
        return false;
    }
    if (zip_file_add(m_zip, name.toUtf8().constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(src);
        m_buffers.removeLast();
        return false;
    }
    return true;
}

bool ZipWriter::commit()
{
    if (!m_zip)
        return false;
    // libzip writes no file at all for an archive without entries; write the
    // bare end record so an empty archive still exists and opens.
    if (zip_get_num_entries(m_zip, 0) == 0) {
        zip_discard(m_zip);
        m_zip = nullptr;
        m_buffers.clear();
        QSaveFile f(m_path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        QByteArray end(22, '\0');
        end[0] = 'P'; end[1] = 'K'; end[2] = 5; end[3] = 6;
        f.write(end);
        return f.commit();
    }
    const bool ok = zip_close(m_zip) == 0;
    if (!ok)
        zip_discard(m_zip);
    m_zip = nullptr;
    m_buffers.clear();
    return ok;
}
