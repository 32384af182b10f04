/*
 * Carries the program's exchange with the portal and shows it in a diagnostic window. Callers
 * build a request list with requestClear, requestSet and requestAddMapped, then postCommand sends
 * it through exchange. The answer is decoded into the answer list, and cookies from a successful
 * answer are merged into m_cookies, which is sent as one Cookie line. Session values (m_speVal)
 * start from kSessionDefaults. exchange waits in a local event loop, so m_busy keeps a second
 * command or fetch from starting while one is in flight. The dialog's three tabs mirror the
 * request, answer, cookies, session values and key tables, and its check boxes switch showing,
 * sending and updating.
 */
#include "portal/tfupdate.h"

#include "core/td.h"
#include "core/textformat.h"
#include "core/tfinfo.h"
#include "core/tfloginfo.h"
#include "core/tquery.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/lowdelay.h"
#include "portal/tfweb.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#if QT_CONFIG(ssl)
#include <QSslError>
#endif
#include <QSysInfo>
#include <QTabWidget>
#include <QTableWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Session values and their first contents; each is overwritten by its exchange before use.
const char *const kSessionDefaults[][2] = {
    {"actTime", "aktualni cas"},
    {"uid", "unikatni id uzivatele"},
    {"tid", "timestamp"},
    {"loc_last", "0"},
    {"loc_version", "lokalni verze"},
    {"loc_down", "0"},
    {"mycID", "ID vozidla v databazi"},
    {"myfID", "ID fotky v databazi"},
    {"myPID", "ID dilu v databazi"},
    {"repositoryUrl", "URL pro fotky"},
    {"repositoryUser", ""},
    {"imgUserDir", "user"},
    {"imgImageDir", "images"},
    {"imgImageBig", ""},
    {"imgImageSm", ""},
    {"updateCars", "0"},
    {"updateParts", "0"},
    {"pageNewsOnline", ""},
    {"serverDateTime", "aktualni cas na serveru"},
    {"repositoryMagazine", "magazine/MID/DID/user/UID/images"},
    {"magazineID", "ID casopisu"},
    {"deadlineID", "ID uzaverky"},
    {"importType", "typ importu"},
};

// Plain form posts go as urlencoded form data; a post that carries a file after the form switches
// to the octet-stream type.
const QByteArray kFormType = QByteArrayLiteral("application/x-www-form-urlencoded");
const QByteArray kUploadType = QByteArrayLiteral("application/octet-stream");

// Whether downloaded bytes can be the file the name promises: a picture must
// begin like one, an archive like a zip; other names take any bytes.
bool bytesFitFileName(const QString &file, const QByteArray &bytes)
{
    // The suffix is lower-cased, so "Logo.JPG" is checked as a JPEG. Any suffix not listed, such
    // as "txt", accepts every body. A listed kind needs its format's leading signature.
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return bytes.startsWith("\xFF\xD8");
    if (suffix == QLatin1String("gif"))
        return bytes.startsWith("GIF8");
    if (suffix == QLatin1String("png"))
        return bytes.startsWith("\x89PNG");
    if (suffix == QLatin1String("bmp"))
        return bytes.startsWith("BM");
    if (suffix == QLatin1String("zip"))
        return bytes.startsWith("PK");
    return true;
}

// Writes the bytes beside the file and renames them over it only when all are written.
bool replaceFile(const QString &file, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file beside the target, and commit renames it over the
    // target. On any failure the old file stays as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // A short write discards the temporary file, so a half-written picture never replaces a good
    // one.
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

void fillTable(QTableWidget *table, const QList<QPair<QString, QString>> &rows)
{
    // Column 0 holds the name and column 1 the value, masked by portal::maskedValue according to
    // the name. Rows beyond the new count are dropped.
    table->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        table->setItem(i, 0, new QTableWidgetItem(rows.at(i).first));
        table->setItem(i, 1, new QTableWidgetItem(portal::maskedValue(rows.at(i).first, rows.at(i).second)));
    }
}

// Keeps the list's index order, so the tables show answers and session values in the order they
// were stored.
QList<QPair<QString, QString>> pairsOf(const NameValueList &list)
{
    QList<QPair<QString, QString>> rows;
    for (int i = 0; i < list.size(); ++i)
        rows.append({list.nameAt(i), list.valueAt(i)});
    return rows;
}

} // namespace

TfUpdate::TfUpdate(const Services &services, QWidget *parent) : QDialog(parent), m_s(services)
{
    setObjectName(QStringLiteral("fUpdate"));
    setWindowTitle(QStringLiteral("Update vozidel na webové stránky"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // Every session name exists from construction, so spe() on any of these names returns at least
    // its first text before the exchange that sets it.
    for (const auto &pair : kSessionDefaults)
        m_speVal.set(QString::fromLatin1(pair[0]), QString::fromLatin1(pair[1]));
    m_network = new QNetworkAccessManager(this);
    // The program keeps the portal's cookies itself and sends them as one line.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    // Creates the check boxes that showDataSwitch, noSendSwitch and noUpdateSwitch dereference, so
    // it must run before any of them is read.
    buildWindow();
}

TfUpdate::~TfUpdate() = default;

QDateTime TfUpdate::now() const
{
    // m_clock, when set, replaces the wall clock; logDetail takes its timestamps from here.
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

QString TfUpdate::text(const char *key) const
{
    // Without TS the key itself stands as the text.
    return m_s.ts ? m_s.ts->getText(QString::fromLatin1(key)) : QString::fromLatin1(key);
}

void TfUpdate::message(const QString &caption, const QString &body, int icon)
{
    // Without TfInfo, messages are dropped.
    if (m_s.info)
        m_s.info->showInfo(caption, body, icon, 1, QString(), text("mBtn.OK"));
}

// ---------------------------------------------------------------- request list

void TfUpdate::requestClear()
{
    // Only the outgoing list is emptied; session values and cookies survive between commands.
    m_expVal.clear();
}

void TfUpdate::requestSet(const QString &name, const QString &value)
{
    // A repeated name keeps its first position and takes the new value. For example, setting a=1,
    // b=2 and then a=3 gives the order a=3, b=2.
    for (auto &pair : m_expVal)
        if (pair.first == name) {
            pair.second = value;
            return;
        }
    m_expVal.append({name, value});
}

// Each line reads "name=source". A "$x" source takes session value x, "&x" takes the literal x,
// and any other source names a field of row. For example, "uid=$uid" copies the session uid,
// "kind=&car" sends "car", and "price=cena" sends the row's cena field. A missing field or a null
// row still sets the name, with an empty value.
int TfUpdate::requestAddMapped(const QStringList &table, const TQuery *row)
{
    int n = 0;
    for (const QString &line : table) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines without "=" or starting with it are skipped and not counted in the result.
        if (eq <= 0)
            continue;
        const QString name = line.left(eq);
        const QString source = line.mid(eq + 1);
        QString value;
        if (source.startsWith(QLatin1Char('$')))
            value = spe(source.mid(1));
        else if (source.startsWith(QLatin1Char('&')))
            value = source.mid(1);
        else if (row && row->fieldIndex(source) >= 0)
            value = row->value(source).toString();
        requestSet(name, value);
        ++n;
    }
    return n;
}

// ---------------------------------------------------------------- answers

void TfUpdate::decodeAnswer(const QByteArray &answer)
{
    // Cleared first, so a fault-ridden answer leaves only what decoded. Each fault raises its own
    // warning, with the raw value masked by its name.
    m_impVal.clear();
    const QList<portal::DecodeFault> faults = portal::decodeAnswer(answer, m_impVal);
    for (const portal::DecodeFault &f : faults) {
        const QString where = fmt(text("xError.DecodeErrorAt"), f.characters, f.position);
        const QString raw = portal::maskedValue(f.name, f.raw);
        message(text("mText.Error"),
                QStringList{text("xError.DecodeError"), raw, QString(), text("xError.DecodeErrorNum"), where}.join('|'),
                TfInfo::Warning);
    }
}

QString TfUpdate::answerValue(const QString &name, bool numeric) const
{
    return portal::answerValueClean(m_impVal.value(name), numeric);
}

// Mirrors requestAddMapped for answers. "$x" takes a session value, "+x" takes answer x cleaned as
// a number, and anything else takes answer x as received. Pairs keep table order, and duplicates
// are not merged.
QList<QPair<QString, QString>> TfUpdate::answerSetList(const QStringList &table) const
{
    QList<QPair<QString, QString>> out;
    for (const QString &line : table) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString field = line.left(eq);
        const QString source = line.mid(eq + 1);
        if (source.startsWith(QLatin1Char('$')))
            out.append({field, spe(source.mid(1))});
        else if (source.startsWith(QLatin1Char('+')))
            out.append({field, answerValue(source.mid(1), true)});
        else
            out.append({field, m_impVal.value(source)});
    }
    return out;
}

void TfUpdate::commError(int code, const QString &given, bool show)
{
    // Only a 404 honours show=false and returns silently; every other code always shows its
    // message.
    QString body;
    switch (code) {
    case 404:
        if (!show)
            return;
        body = text("xError.404");
        break;
    case 500: body = text("xError.500"); break;
    case 10060: body = text("xError.10060"); break;
    case 10061: body = text("xError.10061"); break;
    case 11001: body = text("xError.11001"); break;
    // A certificate problem names itself: the dealer's IT needs its words.
    case 12045: body = text("xError.12045") + (given.isEmpty() ? QString() : QStringLiteral("|") + given); break;
    // Codes without a text of their own show the network's words unchanged.
    default: body = given; break;
    }
    message(text("xError.ComError"), body, TfInfo::Warning);
    // The heading goes to the log at depth 0; the detail follows one level deeper.
    logDetail(text("xError.ComError"), 0);
    // The network's own words go to the log whatever the message said.
    if (!given.isEmpty())
        logDetail(given, 1);
}

// ---------------------------------------------------------------- log

void TfUpdate::logStep(const QString &line, int level)
{
    // Each level indents the batch log by two spaces, and a negative level counts as zero. Level 2
    // gives four spaces.
    if (m_s.logInfo)
        m_s.logInfo->logLineInsert(line, level);
    // An unattended run writes its steps to the batch log.
    Dialogs::instance().logLine(QString(std::max(level, 0) * 2, QLatin1Char(' ')) + line);
}

void TfUpdate::logDetail(const QString &line, int depth)
{
    // Depth 1 gives five dashes and five spaces, depth 2 gives ten dashes. An empty line is logged
    // as a single space with no time.
    QString indent;
    if (depth > 0)
        indent = QString(depth * 5, QLatin1Char('-')) + QString(5, QLatin1Char(' '));
    const QString body = line.isEmpty() ? QStringLiteral(" ")
                                        : now().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("    ") + indent + line;
    if (m_s.logInfo)
        m_s.logInfo->logLineAppend(body, 0);
    else
        Dialogs::instance().logLine(body);
}

// ---------------------------------------------------------------- transport

QString TfUpdate::commandAddress() const
{
    // The address is the spec's comServer with the commServer setting appended. Without TS it is
    // empty, so the QUrl built from it is invalid.
    if (!m_s.ts)
        return {};
    return m_s.ts->getSpec(QStringLiteral("comServer")) + m_s.ts->getSetting(QStringLiteral("commServer"));
}

void TfUpdate::applyHeaders(QNetworkRequest &request) const
{
    // No Accept-Encoding of our own: Qt asks for what it can inflate and inflates it.
    request.setRawHeader("Accept", "*/*");
    request.setRawHeader("Accept-Language", "cz");
    request.setRawHeader("Connection", "Keep-Alive");
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Motrix Local Programm"));
    const QString version = m_s.ts ? m_s.ts->getSetting(QStringLiteral("appVersion")) : QString();
    const QString sub = m_s.ts ? m_s.ts->getSetting(QStringLiteral("appVersionSub")) : QString();
    // The Referer carries the program version, Qt version and system name, encoded in cp1250.
    request.setRawHeader("Referer", cp1250::fromUnicode(QStringLiteral("Motrix v %1.%2 (Qt %3; %4)")
                                                            .arg(version, sub, QString::fromLatin1(qVersion()),
                                                                 QSysInfo::prettyProductName())));
    // Manual cookie control keeps Qt's cookie jar out, so the only cookies sent are the Cookie
    // line built from m_cookies.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // A transfer that stalls for 60 s is aborted; that is why both the timeout and the cancel
    // error map to 10060 below.
    request.setTransferTimeout(60000);
}

void TfUpdate::applyProxy()
{
    // Only the exact setting "1" turns the proxy on. Otherwise NoProxy is set explicitly, so no
    // system proxy is used either.
    if (!m_s.ts || m_s.ts->getSetting(QStringLiteral("proxyUse")) != QLatin1String("1")) {
        m_network->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        return;
    }
    // The port setting is converted by portal::proxyPortFromSetting and cut to 16 bits.
    QNetworkProxy proxy(QNetworkProxy::HttpProxy, m_s.ts->getSetting(QStringLiteral("proxyServer")),
                        quint16(portal::proxyPortFromSetting(m_s.ts->getSetting(QStringLiteral("proxyPort")))));
    // Basic authentication exactly when a user is set.
    const QString user = m_s.ts->getSetting(QStringLiteral("proxyUserName"));
    if (!user.isEmpty()) {
        proxy.setUser(user);
        proxy.setPassword(m_s.ts->getSecretSetting(QStringLiteral("proxyUserPass")));
    }
    m_network->setProxy(proxy);
}

// Performs one GET (null body) or POST synchronously in a local event loop. It fills Reply with
// the status, body, header lines and, on failure, a code that commError understands. The progress
// bar of the log window tracks the transfer.
TfUpdate::Reply TfUpdate::exchange(const QUrl &url, const QByteArray *body, const QByteArray &contentType,
                                   bool withCookies)
{
    Reply r;
    applyProxy();
    QNetworkRequest request(url);
    applyHeaders(request);
    if (body)
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    if (withCookies && !m_cookies.isEmpty())
        request.setRawHeader("Cookie", portal::cookieHeader(m_cookies));
    QPointer<TfLogInfo> progress(m_s.logInfo);
    if (progress)
        progress->setProgressBar(1, true, QStringLiteral("0 kB"), 0, body ? int(body->size()) : 100);
    // Nagle's algorithm off on the connection to the server (or the proxy):
    // for the connections open already now, for a new one once it carries data.
    const QNetworkProxy proxy = m_network->proxy();
    // The low-delay option is applied to the port actually connected to: the proxy's port, or the
    // URL's port with 443 for https and 80 otherwise.
    const quint16 peerPort = proxy.type() == QNetworkProxy::HttpProxy
                                 ? proxy.port()
                                 : quint16(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
    lowdelay::applyToPeerPort(peerPort);
    // The first progress report applies the option once more, reaching a connection that this
    // request opened itself.
    bool lowDelayAgain = true;
    QNetworkReply *reply = body ? m_network->post(request, *body) : m_network->get(request);
    // Each certificate problem by its own words, for the message and the log.
    QStringList certificateProblems;
#if QT_CONFIG(ssl)
    // The handler captures a local list by reference, which is why every connection from the reply
    // to this object is removed before the function returns.
    connect(reply, &QNetworkReply::sslErrors, this, [&certificateProblems](const QList<QSslError> &errors) {
        for (const QSslError &e : errors)
            certificateProblems << e.errorString();
    });
#endif
    // The transfer reports its bytes; the bar is drawn from a timer, never from
    // inside the transfer's own signals (the upload's data source must not be
    // re-entered while it feeds the connection).
    qint64 done = 0;
    qint64 total = 0;
    bool changed = false;
    // This only records numbers; the timer draws them.
    const auto note = [&](qint64 bytes, qint64 expected) {
        if (lowDelayAgain) {
            lowDelayAgain = false;
            lowdelay::applyToPeerPort(peerPort);
        }
        done = bytes;
        // expected is -1 when the size is unknown, so the total never drops below the bytes
        // already moved.
        total = std::max(expected, bytes);
        changed = true;
    };
    connect(reply, &QNetworkReply::downloadProgress, this, note);
    if (body)
        connect(reply, &QNetworkReply::uploadProgress, this, note);
    // The bar is redrawn at most every 150 ms, and only after new numbers arrived.
    QTimer bar;
    bar.setInterval(150);
    connect(&bar, &QTimer::timeout, this, [&] {
        if (!progress || !changed)
            return;
        changed = false;
        // Byte counts are clamped to INT_MAX for the bar's int range.
        progress->setProgressBar(1, true, QString::asprintf("%.1f kB", double(done) / 1024.0),
                                 int(std::min<qint64>(done, INT_MAX)), int(std::min<qint64>(total, INT_MAX)));
    });
    bar.start();
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop is skipped when the reply is already finished, since its finished signal would
    // never wake the loop.
    if (!reply->isFinished())
        loop.exec();
    bar.stop();
    // Without this, the reply could still call the lambdas after their captured locals are gone.
    disconnect(reply, nullptr, this, nullptr);
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    const QNetworkReply::NetworkError error = reply->error();
    // Success needs both no network error and a 2xx status; a 3xx or 4xx with a body counts as
    // failure.
    r.ok = error == QNetworkReply::NoError && r.status >= 200 && r.status < 300;
    if (!r.ok) {
        switch (error) {
        case QNetworkReply::ConnectionRefusedError: r.errorCode = 10061; break;
        case QNetworkReply::HostNotFoundError: r.errorCode = 11001; break;
        case QNetworkReply::TimeoutError:
        case QNetworkReply::OperationCanceledError: r.errorCode = 10060; break;
        case QNetworkReply::SslHandshakeFailedError: r.errorCode = 12045; break;
        // Any other failure becomes 500 for server statuses from 500 up, else 404, including
        // status 0.
        default: r.errorCode = r.status >= 500 ? 500 : 404; break;
        }
        // A refused certificate is that, whatever the connection's end was called.
        if (!certificateProblems.isEmpty())
            r.errorCode = 12045;
        r.errorText = certificateProblems.isEmpty() ? reply->errorString() : certificateProblems.join(QStringLiteral("; "));
    }
    // Header lines take the form "Name: value", one per repeated value, which
    // portal::mergeSetCookies reads in postCommand.
    for (const auto &[name, value] : reply->rawHeaderPairs())
        for (const QByteArray &part : value.split('\n')) // Qt joins repeated Set-Cookie lines by line breaks
            r.headerLines << name + ": " + part;
    if (progress) {
        const double kb = double(r.body.size()) / 1024.0;
        progress->setProgressBar(1, true, QString::asprintf("%.1f kB", kb), int(r.body.size()), int(r.body.size()));
    }
    // deleteLater rather than delete, because the reply may still be delivering queued events.
    reply->deleteLater();
    return r;
}

// Returns 1 after a successful exchange, 0 when nothing was sent (no-send switch or busy), and 99
// when the exchange failed or the upload file could not be read. A 1 says nothing about the
// portal's own verdict, which lies in the answer list.
int TfUpdate::postCommand(Kind kind, const QString &file)
{
    // Cleared before anything else, so a caller never reads an earlier answer even when nothing is
    // sent.
    m_impVal.clear();
    QByteArray body = portal::requestBody(m_expVal, kind);
    QByteArray type = kFormType;
    // Only a Command with a file uploads. The body becomes form text, a blank line, then the file
    // bytes, sent as octet-stream.
    if (kind == Kind::Command && !file.isEmpty()) {
        QFile upload(file);
        if (!upload.open(QIODevice::ReadOnly)) {
            logDetail(fmt(text("xCom.FileNotRead"), QFileInfo(file).fileName()), 1);
            return 99;
        }
        body += "\n\n" + upload.readAll();
        type = kUploadType;
    }
    // Recorded before the no-send check, so the diagnostic window shows what would have gone.
    m_lastBody = body;
    if (noSendSwitch())
        return 0;
    // exchange runs a nested event loop, so a click or timer can re-enter here; such a call is
    // logged and sends nothing.
    if (m_busy) {
        logDetail(text("xCom.Busy"), 1);
        return 0;
    }
    m_busy = true;
    if (bodyPosted)
        bodyPosted(body, type);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Reply r = exchange(QUrl(commandAddress()), &body, type, true);
    QApplication::restoreOverrideCursor();
    m_busy = false;
    m_lastStatus = r.status;
    // m_lastFailure holds the reason of the latest failed command only; a success leaves it empty.
    m_lastFailure.clear();
    int result = 1;
    if (!r.ok) {
        m_othComRet.clear();
        switch (r.errorCode) {
        case 10060: m_lastFailure = text("xCom.ReasonTimeout"); break;
        case 12045: m_lastFailure = fmt(text("xCom.ReasonCertificate"), r.errorText); break;
        default:
            // A nonzero status names the HTTP status; status 0 means the connection itself failed
            // and gives the network's text.
            m_lastFailure = r.status > 0 ? fmt(text("xCom.ReasonHttp"), r.status)
                                         : fmt(text("xCom.ReasonConnection"), r.errorText);
            break;
        }
        commError(r.errorCode, r.errorText, true);
        result = 99;
    } else {
        // Cookies are taken only from a successful answer.
        portal::mergeSetCookies(m_cookies, r.headerLines);
        m_othComRet = r.body;
        // Command kinds decode the answer. File kinds write the body to the file. Other kinds keep
        // the body only as raw text.
        if (kind == Kind::Command || kind == Kind::CommandClosed) {
            decodeAnswer(r.body);
        } else if (kind == Kind::File && !r.body.isEmpty()) {
            // An error page never replaces a file: only bytes of the file's kind, written whole.
            if (bytesFitFileName(file, r.body) && replaceFile(file, r.body))
                m_impVal.set(QStringLiteral("result"), QStringLiteral("0"));
            else
                logDetail(fmt(text("xCom.FileNotWritten"), QFileInfo(file).fileName()), 1);
        }
    }
    // The tabs are refreshed only while the window is open; showDiagnostics refreshes them on
    // opening.
    if (isVisible())
        refreshDiagnostics();
    // With "Ukázat DATA" checked, every command stops on a modal view of its data.
    if (showDataSwitch())
        showDataWindow();
    return result;
}

// A cookie-less GET for a file. It returns false, with no message and no log, when busy, when the
// address is invalid, when no file is named, on failure, on an empty body or on bytes of the wrong
// kind.
bool TfUpdate::fetchFile(const QUrl &address, const QString &file)
{
    if (m_busy || !address.isValid() || file.isEmpty())
        return false;
    m_busy = true;
    const Reply r = exchange(address, nullptr, QByteArray(), false);
    m_busy = false;
    if (!r.ok || r.body.isEmpty() || !bytesFitFileName(file, r.body))
        return false;
    return replaceFile(file, r.body);
}

// The browser gets the same cookies as the commands, so its page opens in the same portal session.
void TfUpdate::postToBrowser(WebView *browser, const QString &address, bool withCookies, const QString &data)
{
    ::postToBrowser(browser, address, withCookies, data, m_cookies);
}

// ---------------------------------------------------------------- diagnostic window

bool TfUpdate::showDataSwitch() const { return m_showData->isChecked(); }
// These read the check boxes directly and need buildWindow to have run.
bool TfUpdate::noSendSwitch() const { return m_noSend->isChecked(); }
bool TfUpdate::noUpdateSwitch() const { return m_noUpdate->isChecked(); }

void TfUpdate::setSwitches(bool showData, bool noSend, bool noUpdate)
{
    m_showData->setChecked(showData);
    m_noSend->setChecked(noSend);
    m_noUpdate->setChecked(noUpdate);
}

void TfUpdate::buildWindow()
{
    auto *layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pages"));
    // Two read-only columns, Název and Hodnota, with the value column stretched.
    const auto table = [this](const char *name) {
        auto *t = new QTableWidget(0, 2, this);
        t->setObjectName(QLatin1String(name));
        t->setHorizontalHeaderLabels({QStringLiteral("Název"), QStringLiteral("Hodnota")});
        t->horizontalHeader()->setStretchLastSection(true);
        t->verticalHeader()->hide();
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        return t;
    };
    const auto memo = [this](const char *name) {
        auto *m = new QPlainTextEdit(this);
        m->setObjectName(QLatin1String(name));
        m->setReadOnly(true);
        return m;
    };

    auto *comm = new QWidget(m_pages);
    comm->setObjectName(QStringLiteral("Comm"));
    auto *commLayout = new QHBoxLayout(comm);
    // The Comm tab puts the request and answer tables beside the raw texts as sent and received.
    m_requestTable = table("expVal");
    m_answerTable = table("impVal");
    auto *raw = new QVBoxLayout;
    m_rawRequest = memo("requestText");
    m_rawAnswer = memo("othComRet");
    raw->addWidget(m_rawRequest);
    raw->addWidget(m_rawAnswer);
    commLayout->addWidget(m_requestTable);
    commLayout->addWidget(m_answerTable);
    commLayout->addLayout(raw);
    m_pages->addTab(comm, QStringLiteral("Comm"));

    auto *values = new QWidget(m_pages);
    values->setObjectName(QStringLiteral("Values"));
    auto *valuesLayout = new QHBoxLayout(values);
    m_cookieTable = table("cookieList");
    m_sessionTable = table("speVal");
    m_lists = memo("lists");
    valuesLayout->addWidget(m_cookieTable);
    valuesLayout->addWidget(m_sessionTable);
    valuesLayout->addWidget(m_lists);
    m_pages->addTab(values, QStringLiteral("Values"));

    m_keys = memo("keys");
    m_keys->setParent(m_pages);
    m_pages->addTab(m_keys, QStringLiteral("Keys"));
    layout->addWidget(m_pages);

    auto *bottom = new QHBoxLayout;
    m_showData = new QCheckBox(QStringLiteral("Ukázat DATA"), this);
    m_showData->setObjectName(QStringLiteral("myCommShowData"));
    m_noSend = new QCheckBox(QStringLiteral("Neposílat"), this);
    m_noSend->setObjectName(QStringLiteral("myCommSending"));
    m_noUpdate = new QCheckBox(QStringLiteral("Neaktualizovat"), this);
    m_noUpdate->setObjectName(QStringLiteral("myCommAktualizovat"));
    // The button opens TS's inspection window, and only when TS is present.
    auto *settingsButton = new QPushButton(QStringLiteral("Button1"), this);
    settingsButton->setObjectName(QStringLiteral("Button1"));
    connect(settingsButton, &QPushButton::clicked, this, [this] {
        if (m_s.ts)
            m_s.ts->showInspectionWindow(this);
    });
    auto *ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    // OK hides the dialog; a close is accepted as well.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(m_showData);
    bottom->addWidget(m_noSend);
    bottom->addWidget(m_noUpdate);
    bottom->addStretch(1);
    bottom->addWidget(settingsButton);
    bottom->addWidget(ok);
    layout->addLayout(bottom);
    resize(900, 560);
}

void TfUpdate::refreshDiagnostics()
{
    fillTable(m_requestTable, m_expVal);
    fillTable(m_answerTable, pairsOf(m_impVal));
    QList<QPair<QString, QString>> cookies;
    for (const auto &[name, value] : m_cookies)
        cookies.append({name, value});
    fillTable(m_cookieTable, cookies);
    fillTable(m_sessionTable, pairsOf(m_speVal));
    // The raw texts as they went and came, passwords masked.
    m_rawRequest->setPlainText(cp1250::toUnicode(portal::maskedWireText(m_lastBody.left(m_lastBody.indexOf("\n\n") >= 0 ? m_lastBody.indexOf("\n\n") : m_lastBody.size()))));
    m_rawAnswer->setPlainText(cp1250::toUnicode(portal::maskedWireText(m_othComRet)));
    QString lists;
    if (m_s.td) {
        // The row of the send query being sent.
        TQuery &upd = m_s.td->query(QStringLiteral("tUpd"));
        if (upd.isOpen() && upd.recordCount() > 0) {
            lists += QStringLiteral("[tUpd]\n");
            for (int i = 0; i < upd.fieldCount(); ++i)
                lists += upd.fieldNames().at(i) + QLatin1Char('=') +
                         portal::maskedValue(upd.fieldNames().at(i), upd.value(i).toString()) + QLatin1Char('\n');
        }
    }
    // The three line lists follow the row, each under its bracketed heading, even when empty.
    lists += QStringLiteral("[locUpdateMessage]\n") + locUpdateMessage.join('\n') + QStringLiteral("\n[locUpdateFile]\n") +
             locUpdateFile.join('\n') + QStringLiteral("\n[myLine]\n") + myLine.join('\n');
    m_lists->setPlainText(lists);
    QString keys;
    // Each key table is listed under its name in brackets, one entry per line.
    const std::pair<const char *, const QStringList *> tables[] = {
        {"valCar", &valCar}, {"valPart", &valPart}, {"valProfile", &valProfile}, {"valModul", &valModul}, {"makeVal", &makeVal}};
    for (const auto &[name, table] : tables)
        keys += QLatin1Char('[') + QLatin1String(name) + QStringLiteral("]\n") + table->join('\n') + QLatin1Char('\n');
    m_keys->setPlainText(keys);
}

void TfUpdate::showDiagnostics()
{
    // Opens non-modally over the program and brings the window to the front.
    refreshDiagnostics();
    show();
    raise();
}

void TfUpdate::showDataWindow()
{
    // A window already open non-modally is hidden, run modally through Dialogs, and then shown
    // again as before.
    const bool wasVisible = isVisible();
    if (wasVisible)
        hide();
    refreshDiagnostics();
    Dialogs::instance().exec(this, {QStringLiteral("portal"), objectName(), windowTitle(), QString(), 1});
    if (wasVisible)
        show();
}

void TfUpdate::closeEvent(QCloseEvent *e)
{
    // Unlike reject, a close is always accepted and only hides the dialog, which keeps its data.
    e->accept();
}
