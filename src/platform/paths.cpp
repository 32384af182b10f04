/*
 * Builds paths with the platform's separator and checks names that come from outside. folder and
 * join put every path into one form ending in a separator. plainFileName and isPlainFileName
 * reduce or reject foreign names, and safeFileIn combines folder and check into one path.
 * isNetworkPath tells a share apart by a leading "\\" or, on Linux, by the file system type statfs
 * reports.
 */
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#ifdef Q_OS_LINUX
#include <sys/vfs.h>
#include <linux/magic.h>
#endif

namespace paths {

QString native(const QString &path)
{
    QString p = path;
#ifdef Q_OS_WIN
    // Only separators change: "." and ".." segments and doubled separators stay as given.
    p.replace('/', '\\');
#else
    p.replace('\\', '/');
#endif
    return p;
}

QString folder(const QString &path)
{
    // Without this, "" would become a lone separator, the file system root.
    if (path.isEmpty())
        return {};
    QString p = native(path);
    const QChar sep = QDir::separator();
    if (!p.endsWith(sep))
        p += sep;
    return p;
}

QString join(const QString &folderPath, const QString &name)
{
    QString n = native(name);
    const QChar sep = QDir::separator();
    // Drops leading separators so join("/data", "/x") gives "/data/x", not "/data//x". Any ".."
    // inside name stays; safeFileIn is the checked route.
    while (n.startsWith(sep))
        n.remove(0, 1);
    return folder(folderPath) + n;
}

bool isNetworkPath(const QString &path)
{
    if (path.startsWith(QLatin1String("\\\\")))
        return true;
#ifdef Q_OS_LINUX
    struct statfs st;
    QByteArray p = QFile::encodeName(native(path));
    // A path statfs cannot reach, such as one that does not exist yet, counts as local.
    if (statfs(p.constData(), &st) != 0)
        return false;
    switch (static_cast<unsigned long>(st.f_type)) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x6B414653UL: // AFS
    case 0x65735546UL: // FUSE (sshfs and other network mounts)
    case CODA_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
#else
    return false;
#endif
}

QString plainFileName(const QString &name)
{
    QString n = name;
    // Both separators count on every system, so "..\\..\\a.jpg" becomes "a.jpg", and "dir/" leaves
    // "" and so an empty result.
    n.replace('\\', '/');
    n = n.section('/', -1);
    n.remove(QChar(0));
    n = n.trimmed();
    // Checked after trimming: " .. " must not slip through as "..".
    if (n == QLatin1String(".") || n == QLatin1String(".."))
        return {};
    return n;
}

bool isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name.size() > 255)
        return false;
    bool onlyDots = true;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // Rejects C0 controls, DEL and the C1 range.
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            return false;
        if (QStringView(u"/\\:<>\"|?*").contains(c))
            return false;
        if (c != QLatin1Char('.') && c != QLatin1Char(' '))
            onlyDots = false;
    }
    // Windows drops trailing dots and spaces: " .. " would be "..".
    if (onlyDots)
        return false;
    // Windows opens a device for these names, whatever the extension.
    static const QRegularExpression device(QStringLiteral("^(con|prn|aux|nul|com[1-9]|lpt[1-9])( *(\\..*)?)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Matches "nul", "COM1.txt" and "con .log"; "console" does not match.
    return !device.match(name).hasMatch();
}

QString safeFileIn(const QString &folderPath, const QString &name)
{
    // An empty folder would otherwise yield the bare name, a path relative to the current
    // directory.
    if (folderPath.isEmpty() || !isPlainFileName(name))
        return {};
    return folder(folderPath) + name;
}

QString userHomeFolder()
{
    return folder(QDir::homePath());
}

} // namespace paths
