/*
 * Sets where the program's portal traffic goes and which certificate authorities its connections
 * trust, both from installation settings read through TS. applyAddress checks the stored address
 * with normalizedAddress and writes the result, or the edition's dictionary address, into the
 * comServer spec. applyTrustedCertificates resolves the CA file with caFilePath against the appAdr
 * folder and replaces Qt's process-wide default SSL configuration. Each returns a message when its
 * setting cannot be used and an empty string otherwise.
 */
#include "portal/portalsite.h"

#include "core/textformat.h"
#include "core/ts.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QtNetwork/qtnetworkglobal.h>

#if QT_CONFIG(ssl)
#include <QSslCertificate>
#include <QSslConfiguration>
#endif

namespace portalsite {

QString normalizedAddress(const QString &text)
{
    QString value = text.trimmed();
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    const QUrl url(value, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The space test runs on the text itself, not on the parsed URL.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty() ||
        !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment() || value.contains(QLatin1Char(' ')))
        return {};
    // The trimmed text is returned rather than the URL's own rendering, so the administrator's
    // spelling stays apart from the dropped slashes.
    return value;
}

QString applyAddress(TS &ts)
{
    const QString own = ts.readSettingDirect(QLatin1String(kAddressSetting));
    if (own.trimmed().isEmpty()) {
        // A blank setting falls back to the dictionary address and reports nothing.
        ts.setSpec(QStringLiteral("comServer"), ts.getTextQuiet(QStringLiteral("appMain.comServer1")));
        return {};
    }
    const QString address = normalizedAddress(own);
    // Written even when empty, so a rejected address replaces whatever comServer held before.
    ts.setSpec(QStringLiteral("comServer"), address);
    return address.isEmpty() ? fmt(ts.getText(QStringLiteral("mInfo.PortalAddressBad")), own) : QString();
}

QString caFilePath(TS &ts, const QString &value)
{
    const QString file = value.trimmed();
    if (file.isEmpty())
        return {};
    // absoluteFilePath leaves an absolute name as it is; cleanPath folds "..", so
    // "certs/../ca.pem" becomes appAdr's "ca.pem".
    return QDir::cleanPath(QDir(ts.getSpec(QStringLiteral("appAdr"))).absoluteFilePath(file));
}

QString applyTrustedCertificates(TS &ts)
{
#if QT_CONFIG(ssl)
    // What the system trusts, kept from the first call: a file named no
    // longer is trusted no longer.
    static const QSslConfiguration systemOnly = QSslConfiguration::defaultConfiguration();
    const QString value = ts.readSettingDirect(QLatin1String(kCaFileSetting));
    const QString file = caFilePath(ts, value);
    // Each branch starts from the snapshot, so certificates from an earlier call do not pile up.
    QSslConfiguration config = systemOnly;
    if (file.isEmpty()) {
        QSslConfiguration::setDefaultConfiguration(config);
        return {};
    }
    const QFileInfo info(file);
    const QList<QSslCertificate> certificates =
        info.isFile() ? QSslCertificate::fromPath(file, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString) : QList<QSslCertificate>();
    if (certificates.isEmpty()) {
        // The system-only default is set before reporting, so a broken file leaves no earlier
        // file's certificates trusted.
        QSslConfiguration::setDefaultConfiguration(config);
        const QString why = info.isFile() ? ts.getText(QStringLiteral("mInfo.PortalCaFileNoCert"))
                                          : ts.getText(QStringLiteral("mInfo.PortalCaFileMissing"));
        return fmt(ts.getText(QStringLiteral("mInfo.PortalCaFileBad")), file, why);
    }
    // The system's authorities named outright: a configuration given
    // authorities of its own no longer loads the system's on demand.
    config.setCaCertificates(QSslConfiguration::systemCaCertificates() + certificates);
    QSslConfiguration::setDefaultConfiguration(config);
    return {};
#else
    const QString value = ts.readSettingDirect(QLatin1String(kCaFileSetting)).trimmed();
    // Without TLS support any named file is reported as unusable.
    return value.isEmpty() ? QString() : fmt(ts.getText(QStringLiteral("mInfo.PortalCaFileBad")), value, QStringLiteral("no TLS"));
#endif
}

} // namespace portalsite
