/*
 * The dealer's profile window for the portal, a stack of three pages. The login page logs in to an
 * existing profile, starts a registration or an activation, and holds the proxy settings. The
 * registration page is a three-tab form, and an administrator setup page lists the form's data.
 * The form works on m_valList, one row per firCols entry that pairs a control with a tUser column
 * and holds the stored and new values. profileFormLoad fills the stored values from tUser,
 * saveClick gathers the new ones and the send marks, and storeProfile writes the row. Network
 * steps go through m_exchange, and m_building silences change handlers while code fills lists.
 */
#include "portal/tfprofil.h"

#include "core/pictures.h"
#include "core/td.h"
#include "core/textformat.h"
#include "core/tfinfo.h"
#include "core/tfloginfo.h"
#include "core/tquery.h"
#include "core/ts.h"
#include "mainwindow/tfsetup.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/secrets.h"
#include "portal/tfupdate.h"
#include "records/photostore.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Swallows the right mouse button everywhere while the window is shown.
class RightButtonFilter : public QObject
{
public:
    using QObject::QObject;
    // Press, release and double-click of the right button return true and are dropped for every
    // object while this filter sits on the application. All other events pass.
    bool eventFilter(QObject *, QEvent *event) override
    {
        const QEvent::Type t = event->type();
        if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick)
            return static_cast<QMouseEvent *>(event)->button() == Qt::RightButton;
        return false;
    }
};

// These are the letters the "Ž" class admits: Czech and Slovak accented letters and the umlauted
// a, e, o and u, in both cases.
const QString kCzechLetters = QStringLiteral("áčďéěíľňóřšťúůýžÁČĎÉĚÍĽŇÓŘŠŤÚŮÝŽäëöüÄËÖÜ");
// Characters that may not stand next to themselves, each admitted only when a keyword lists it.
const QString kPairChars = QStringLiteral("&-./:@_");
// uSpecial is a string of this many "0" or "1" flags, one per specialisation position, 1 to 50.
constexpr int kSpecialLength = 50;
// Shift+Enter adds a line to a memo only while it has fewer lines than this.
constexpr int kMemoLines = 4;
// This is the logo label's fixed size and the canvas pictureChange saves the logo into; kAreaSize
// does the same for the premises photo.
const QSize kLogoSize{220, 80};
const QSize kAreaSize{280, 210};

struct FieldRule {
    const char *control;
    const char *keyword;
    int maxLength; // 0: none
};

// inClasses reads the keyword letters this way: "9" admits ASCII digits, "A" ASCII letters, "Ž"
// the letters of kCzechLetters, and "$" or "#" the space. Any other listed character admits
// itself. "*" admits nothing and only makes a refused key show a message. The number is the
// maximum length, 0 for none. For example, firPSC takes up to 6 digits.
const FieldRule kRules[] = {
    {"firJmeno", "9AŽ$.-_:&", 50},  {"firAdresa", "9AŽ$./", 50},  {"firPSC", "9", 6},
    {"firMesto", "9AŽ$", 0},        {"firOkres", "9AŽ$", 0},      {"firICO", "9", 15},
    {"firDIC", "9A-", 20},          {"firTel1", "+9$-", 30},      {"firTel2", "+9", 30},
    {"firFax", "+9", 30},           {"firMobil", "+9", 30},       {"firICQ", "9-$", 50},
    {"firMail", "9A@._-", 50},      {"firWeb", ":/9A.-_", 50},    {"firSkype", "9A_-.", 50},
    {"firOJmeno", "AŽ", 20},        {"firOPrijmeni", "AŽ", 20},   {"firMotto", "AŽ9:$.", 255},
    {"firDobaInfo", "AŽ9:$.", 100}, {"firDoba01", "AŽ9:$-.", 50}, {"firDoba02", "AŽ9:$-.", 50},
    {"firDoba03", "AŽ9:$-.", 50},   {"firObchZast", "9", 6},      {"firLoginName", "A9_-*", 20},
    {"firLoginPass", "A9-_*", 20},  {"firLoginPass2", "A9-_*", 20},
};

const FieldRule *ruleOf(const QString &control)
{
    // A linear search; a control without a rule gets no key filter and no length limit.
    for (const FieldRule &r : kRules)
        if (control == QLatin1String(r.control))
            return &r;
    return nullptr;
}

// Whether the character belongs to a class the keyword lists, neighbours aside.
bool inClasses(const QString &keyword, QChar ch)
{
    // Only ASCII digits: isDigit alone would also pass digits of other scripts.
    if (ch.isDigit() && ch.unicode() < 128)
        return keyword.contains(QLatin1Char('9'));
    if ((ch >= QLatin1Char('A') && ch <= QLatin1Char('Z')) || (ch >= QLatin1Char('a') && ch <= QLatin1Char('z')))
        return keyword.contains(QLatin1Char('A'));
    if (kCzechLetters.contains(ch))
        return keyword.contains(QStringLiteral("Ž"));
    // A space is admitted by "$" or "#". keyAccepted then forbids two spaces in a row only when
    // "$" is listed.
    if (ch == QLatin1Char(' '))
        return keyword.contains(QLatin1Char('$')) || keyword.contains(QLatin1Char('#'));
    // "+" and the pair characters are admitted only when the keyword names them literally.
    if (kPairChars.contains(ch) || ch == QLatin1Char('+'))
        return keyword.contains(ch);
    return false;
}

} // namespace

// ---------------------------------------------------------------- the key filter

bool TfProfil::keyAccepted(const QString &keyword, const QString &text, int caret, QChar ch)
{
    // The caret is clamped so a stale position cannot index past the text.
    caret = std::clamp(caret, 0, int(text.size()));
    const QChar before = caret > 0 ? text.at(caret - 1) : QChar();
    const QChar after = caret < text.size() ? text.at(caret) : QChar();
    if (!inClasses(keyword, ch))
        return false;
    if (ch == QLatin1Char(' ')) {
        // For example, with "$" a space typed right after or before another space is refused, so
        // "a  b" cannot be typed.
        if (keyword.contains(QLatin1Char('$')))
            return before != ch && after != ch;
        return true;
    }
    if (kPairChars.contains(ch))
        return before != ch && after != ch;
    if (ch == QLatin1Char('+'))
        return caret == 0 && after != ch;
    return true;
}

QString TfProfil::fieldKeyword(const QString &control)
{
    const FieldRule *r = ruleOf(control);
    // Fields without a rule give an empty keyword, which callers take as no filtering.
    return r ? QString::fromUtf8(r->keyword) : QString();
}

int TfProfil::fieldMaxLength(const QString &control)
{
    const FieldRule *r = ruleOf(control);
    // 0 means no limit, whether from the table or from an unknown field.
    return r ? r->maxLength : 0;
}

const QStringList &TfProfil::firCols()
{
    // Each entry reads "control=column". The order fixes m_valList's order and so the SET order of
    // storeProfile. The "fir" controls are form widgets. The "ex" and "zz" rows have no widget and
    // change only through setNewValue.
    static const QStringList cols = {
        QStringLiteral("firType=uType"),           QStringLiteral("firJmeno=uName"),
        QStringLiteral("firAdresa=uAddress"),      QStringLiteral("firMesto=uCity"),
        QStringLiteral("firPSC=uZip"),             QStringLiteral("firStat=uCountry"),
        QStringLiteral("firICO=uICO"),             QStringLiteral("firDIC=uDIC"),
        QStringLiteral("firDoba01=uOpen1"),        QStringLiteral("firDoba02=uOpen2"),
        QStringLiteral("firDoba03=uOpen3"),        QStringLiteral("firDobaInfo=uPopis"),
        QStringLiteral("firTel1=uPhone1"),         QStringLiteral("firTel2=uPhone2"),
        QStringLiteral("firFax=uFax"),             QStringLiteral("firMobil=uMobile"),
        QStringLiteral("firICQ=uICQ"),             QStringLiteral("firSkype=uSkype"),
        QStringLiteral("firMail=uMail"),           QStringLiteral("firWeb=uWWW"),
        QStringLiteral("firOJmeno=uPName"),        QStringLiteral("firOPrijmeni=uPSurname"),
        QStringLiteral("firMotto=uDesc"),          QStringLiteral("firObchZast=uAgentID"),
        QStringLiteral("exArea=uArea"),            QStringLiteral("exAreaName=uAreaName"),
        QStringLiteral("exLogin=uLogin"),          QStringLiteral("exPass=uPassword"),
        QStringLiteral("exLoginNew=uLoginNew"),    QStringLiteral("exPassNew=uPasswordNew"),
        QStringLiteral("exSpecial=uSpecial"),      QStringLiteral("exSpecialSign=uSpecialSign"),
        QStringLiteral("zzLogo=uLogo"),            QStringLiteral("zzArea1=uArea1"),
        QStringLiteral("zzArea2=uArea2"),          QStringLiteral("zzSendP=sSendP"),
        QStringLiteral("zzSendL=sSendL"),          QStringLiteral("zzSendA1=sSendA1"),
        QStringLiteral("zzSendA2=sSendA2"),
    };
    return cols;
}

// ---------------------------------------------------------------- window

TfProfil::TfProfil(const Services &services, QWidget *parent)
    : QDialog(parent),
      m_s(services),
      m_exchange({.client = services.client, .ts = services.ts, .td = services.td,
                  .dealerLogoLoad = services.dealerLogoLoad})
{
    setObjectName(QStringLiteral("fProfil"));
    // There is no close button in the title bar; closeEvent refuses the system's close as well.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    buildWindow();
    if (m_s.ts) {
        // The window is registered for translation whenever a TS exists; translation itself waits
        // until the dictionary holds fProfil texts.
        m_s.ts->dictionary().registerWindow(QStringLiteral("fProfil"), this);
        // Made after the dictionary (tests, a window made late): its texts now.
        if (m_s.ts->dictionary().contains(QStringLiteral("fProfil.Caption")))
            translate();
    }
}

TfProfil::~TfProfil()
{
    // The application-wide filter is removed if it is still installed when the window goes.
    if (m_rightFilter)
        qApp->removeEventFilter(m_rightButtons);
}

QString TfProfil::text(const char *key) const
{
    // Requires m_s.ts to be set.
    return m_s.ts->getText(QString::fromLatin1(key));
}

QString TfProfil::textOf(const QString &key) const
{
    return m_s.ts->getText(key);
}

QString TfProfil::photoFolder() const
{
    // The photo folder comes from the appAdrFoto spec and holds the logo and premises pictures.
    return paths::folder(m_s.ts->getSpec(QStringLiteral("appAdrFoto")));
}

void TfProfil::message(const QString &caption, const QString &body, int icon, const QString &button)
{
    // Nothing is shown without an info service. An empty button text gets the dictionary's OK.
    if (m_s.info)
        m_s.info->showInfo(caption, body, icon, 1, QString(), button.isEmpty() ? text("mBtn.OK") : button);
}

namespace {

QLabel *namedLabel(const char *name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    // The "tr" property is set on every label made here.
    l->setProperty("tr", true);
    return l;
}

template <typename B>
B *named(B *w, const char *name, bool tr = true)
{
    w->setObjectName(QString::fromLatin1(name));
    // Edits holding the dealer's data are named with tr false, so only labels, groups and buttons
    // carry the property.
    if (tr)
        w->setProperty("tr", true);
    return w;
}

} // namespace

// Page order in m_pages is login, registration, setup. setMainPage selects pages by pointer, so
// the order matters only for the first page shown, the login page.
void TfProfil::buildWindow()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);
    m_pgLogin = buildLoginPage();
    m_pgRegistrace = buildRegistrationPage();
    m_pgSetup = buildSetupPage();
    m_pages->addWidget(m_pgLogin);
    m_pages->addWidget(m_pgRegistrace);
    m_pages->addWidget(m_pgSetup);
    resize(1000, 680);
}

QWidget *TfProfil::buildLoginPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("pgLogin"));
    auto *row = new QHBoxLayout(page);
    m_logImage = new QLabel(page);
    m_logImage->setObjectName(QStringLiteral("logImage"));
    m_logImage->setFixedWidth(240);
    m_logImage->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    // A double-click on this picture opens the setup page for administrators; eventFilter handles
    // it.
    m_logImage->installEventFilter(this);
    row->addWidget(m_logImage);

    auto *right = new QVBoxLayout;
    row->addLayout(right, 1);
    m_welcome = namedLabel("logProgWelcome", page);
    m_welcome->setWordWrap(true);
    QFont big = m_welcome->font();
    big.setPointSize(big.pointSize() + 3);
    big.setBold(true);
    m_welcome->setFont(big);
    right->addWidget(m_welcome);
    m_state = new QLabel(page);
    m_state->setObjectName(QStringLiteral("logUserState"));
    m_state->setWordWrap(true);
    right->addWidget(m_state);

    // Two sub-pages: pgNew to log in or register, and pgExist for a profile that waits for
    // activation or for its changes to be taken.
    m_sub = new QStackedWidget(page);
    // pgNew: log in to an existing profile or register a new one.
    m_pgNew = new QWidget;
    m_pgNew->setObjectName(QStringLiteral("pgNew"));
    {
        auto *v = new QVBoxLayout(m_pgNew);
        auto *exist = named(new QGroupBox(m_pgNew), "logLoginGrp");
        auto *g = new QGridLayout(exist);
        m_logLogin = named(new QLineEdit(exist), "logLogin", false);
        m_logPassword = named(new QLineEdit(exist), "logPassword", false);
        m_logPassword->setEchoMode(QLineEdit::Password);
        auto *userBtn = named(new QPushButton(exist), "logBtnUser");
        g->addWidget(namedLabel("labLogLogin", exist), 0, 0);
        g->addWidget(m_logLogin, 0, 1);
        g->addWidget(namedLabel("labLogPassword", exist), 1, 0);
        g->addWidget(m_logPassword, 1, 1);
        g->addWidget(userBtn, 2, 1, Qt::AlignRight);
        connect(userBtn, &QPushButton::clicked, this, &TfProfil::loginUserClick);
        // Return in either field logs in just as the button does.
        connect(m_logLogin, &QLineEdit::returnPressed, this, &TfProfil::loginUserClick);
        connect(m_logPassword, &QLineEdit::returnPressed, this, &TfProfil::loginUserClick);
        v->addWidget(exist);
        auto *fresh = named(new QGroupBox(m_pgNew), "logRegGrp");
        auto *fv = new QVBoxLayout(fresh);
        auto *info = namedLabel("labRegInfo", fresh);
        info->setWordWrap(true);
        fv->addWidget(info);
        auto *regBtn = named(new QPushButton(fresh), "logBtnReg");
        fv->addWidget(regBtn, 0, Qt::AlignRight);
        connect(regBtn, &QPushButton::clicked, this, &TfProfil::registerClick);
        v->addWidget(fresh);
        v->addStretch(1);
    }
    // pgExist: a profile waiting for activation.
    m_pgExist = new QWidget;
    m_pgExist->setObjectName(QStringLiteral("pgExist"));
    {
        auto *v = new QVBoxLayout(m_pgExist);
        m_activateGrp = new QGroupBox(m_pgExist);
        m_activateGrp->setObjectName(QStringLiteral("logLoginActivateGrp"));
        auto *gv = new QVBoxLayout(m_activateGrp);
        auto *info = namedLabel("labActivateInfo", m_activateGrp);
        info->setWordWrap(true);
        gv->addWidget(info);
        auto *buttons = new QHBoxLayout;
        auto *edit = named(new QPushButton(m_activateGrp), "logLoginEditBtn");
        auto *activate = named(new QPushButton(m_activateGrp), "logLoginActivateBtn");
        buttons->addWidget(edit);
        buttons->addStretch(1);
        buttons->addWidget(activate);
        gv->addLayout(buttons);
        connect(edit, &QPushButton::clicked, this, &TfProfil::editClick);
        connect(activate, &QPushButton::clicked, this, &TfProfil::activateClick);
        v->addWidget(m_activateGrp);
        v->addStretch(1);
    }
    m_sub->addWidget(m_pgNew);
    m_sub->addWidget(m_pgExist);
    right->addWidget(m_sub, 1);

    // Proxy settings of the portal client and the connection test.
    auto *proxy = named(new QGroupBox(page), "logProxyGrp");
    auto *pg = new QGridLayout(proxy);
    m_proxyUse = named(new QCheckBox(proxy), "logProxyUse");
    m_proxyServer = named(new QLineEdit(proxy), "logProxyServer", false);
    m_proxyPort = named(new QLineEdit(proxy), "logProxyPort", false);
    // Only whole numbers from 0 to 65535 can be entered as the port.
    m_proxyPort->setValidator(new QIntValidator(0, 65535, m_proxyPort));
    m_proxyPort->setMaximumWidth(80);
    m_proxyUser = named(new QLineEdit(proxy), "logProxyUserName", false);
    m_proxyPass = named(new QLineEdit(proxy), "logProxyUserPass", false);
    m_proxyPass->setEchoMode(QLineEdit::Password);
    auto *sysBtn = named(new QPushButton(proxy), "logBtnProxy");
    auto *testBtn = named(new QPushButton(proxy), "logBtnProxyTest");
    pg->addWidget(m_proxyUse, 0, 0, 1, 2);
    pg->addWidget(sysBtn, 0, 3, Qt::AlignRight);
    pg->addWidget(namedLabel("labProxyServer", proxy), 1, 0);
    pg->addWidget(m_proxyServer, 1, 1);
    pg->addWidget(namedLabel("labProxyPort", proxy), 1, 2);
    pg->addWidget(m_proxyPort, 1, 3);
    pg->addWidget(namedLabel("labProxyUserName", proxy), 2, 0);
    pg->addWidget(m_proxyUser, 2, 1);
    pg->addWidget(namedLabel("labProxyUserPass", proxy), 2, 2);
    pg->addWidget(m_proxyPass, 2, 3);
    m_proxyTestPanel = new QWidget(proxy);
    m_proxyTestPanel->setObjectName(QStringLiteral("logProxyTestPanel"));
    auto *tp = new QHBoxLayout(m_proxyTestPanel);
    tp->setContentsMargins(0, 0, 0, 0);
    m_proxyTestBar = new QProgressBar(m_proxyTestPanel);
    m_proxyTestBar->setObjectName(QStringLiteral("logProxyTestBar"));
    // The bar is an endless indicator: the 100 ms timer steps it, and a value of 171 wraps to 0.
    m_proxyTestBar->setRange(0, 170);
    m_proxyTestBar->setTextVisible(false);
    tp->addWidget(m_proxyTestBar);
    m_proxyTestPanel->hide();
    pg->addWidget(m_proxyTestPanel, 3, 0, 1, 3);
    pg->addWidget(testBtn, 3, 3, Qt::AlignRight);
    right->addWidget(proxy);
    // The box enables or disables the four proxy fields as it is ticked.
    connect(m_proxyUse, &QCheckBox::toggled, this, &TfProfil::proxyFieldsEnabled);
    connect(sysBtn, &QPushButton::clicked, this, &TfProfil::systemProxyClick);
    connect(testBtn, &QPushButton::clicked, this, &TfProfil::proxyTestClick);
    m_proxyTestTime = new QTimer(this);
    m_proxyTestTime->setInterval(100);
    connect(m_proxyTestTime, &QTimer::timeout, this, [this] {
        const int v = m_proxyTestBar->value() + 1;
        m_proxyTestBar->setValue(v > m_proxyTestBar->maximum() ? 0 : v);
    });

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto *closeBtn = named(new QPushButton(page), "btnMainClose");
    bottom->addWidget(closeBtn);
    connect(closeBtn, &QPushButton::clicked, this, &TfProfil::closeClick);
    right->addLayout(bottom);
    return page;
}

// Each edit and memo made through the helpers below, and both combos, go into m_fields under their
// object name. The loop at the end gives each one its key filter, maximum length and paste filter
// from kRules.
QWidget *TfProfil::buildRegistrationPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("pgRegistrace"));
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    m_pager = new QTabWidget(page);
    m_pager->setObjectName(QStringLiteral("pgRegistr"));
    v->addWidget(m_pager, 1);

    const auto edit = [this](const char *name, QWidget *parent) {
        auto *e = new QLineEdit(parent);
        e->setObjectName(QString::fromLatin1(name));
        m_fields.insert(e->objectName(), e);
        return e;
    };
    const auto memo = [this](const char *name, QWidget *parent) {
        auto *e = new QPlainTextEdit(parent);
        e->setObjectName(QString::fromLatin1(name));
        e->setTabChangesFocus(true);
        m_fields.insert(e->objectName(), e);
        return e;
    };
    const auto add = [](QGridLayout *g, int row, const char *label, QWidget *w, QWidget *parent) {
        g->addWidget(namedLabel(label, parent), row, 0);
        g->addWidget(w, row, 1);
    };

    // Page 1: company, contacts, sales agent, opening hours, login data.
    auto *p1 = named(new QWidget, "tcPage01");
    auto *cols = new QHBoxLayout(p1);
    auto *left = new QVBoxLayout;
    auto *mid = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    cols->addLayout(left, 1);
    cols->addLayout(mid, 1);
    cols->addLayout(right, 1);

    auto *company = named(new QGroupBox(p1), "grpFirma");
    auto *cg = new QGridLayout(company);
    add(cg, 0, "labFirma", edit("firJmeno", company), company);
    m_nameCantChange = new QLabel(company);
    m_nameCantChange->setObjectName(QStringLiteral("labNameCantChange"));
    m_nameCantChange->setWordWrap(true);
    // This label is filled and shown only for an activated profile, in profileFormLoad.
    m_nameCantChange->setStyleSheet(QStringLiteral("color: #a00000;"));
    cg->addWidget(m_nameCantChange, 1, 0, 1, 2);
    add(cg, 2, "labAdresa", edit("firAdresa", company), company);
    add(cg, 3, "labPSC", edit("firPSC", company), company);
    m_city = new QComboBox(company);
    m_city->setObjectName(QStringLiteral("firMesto"));
    m_city->setEditable(true);
    // With NoInsert, typed text stays edit text and never becomes an item; the items come from the
    // post-code lookup.
    m_city->setInsertPolicy(QComboBox::NoInsert);
    m_fields.insert(m_city->objectName(), m_city);
    add(cg, 4, "labMesto", m_city, company);
    m_district = new QComboBox(company);
    m_district->setObjectName(QStringLiteral("firOkres"));
    m_district->setEditable(true);
    m_district->setInsertPolicy(QComboBox::NoInsert);
    m_fields.insert(m_district->objectName(), m_district);
    add(cg, 5, "labOkres", m_district, company);
    auto *stat = edit("firStat", company);
    // The country cannot be edited; profileFormNew and profileFormLoad fill it with the default
    // text.
    stat->setEnabled(false);
    add(cg, 6, "labStat", stat, company);
    add(cg, 7, "labICO", edit("firICO", company), company);
    add(cg, 8, "labDIC", edit("firDIC", company), company);
    left->addWidget(company);
    auto *mottoGrp = named(new QGroupBox(p1), "grpMotto");
    auto *mg = new QVBoxLayout(mottoGrp);
    auto *motto = memo("firMotto", mottoGrp);
    motto->setFixedHeight(70);
    mg->addWidget(motto);
    // The counter "n/max m" is kept up to date by refreshCounters.
    m_mottoChar = new QLabel(mottoGrp);
    m_mottoChar->setObjectName(QStringLiteral("labMottoChar"));
    mg->addWidget(m_mottoChar, 0, Qt::AlignRight);
    left->addWidget(mottoGrp);
    left->addStretch(1);

    auto *contacts = named(new QGroupBox(p1), "grpKontakt");
    auto *kg = new QGridLayout(contacts);
    add(kg, 0, "labTel1", edit("firTel1", contacts), contacts);
    add(kg, 1, "labTel2", edit("firTel2", contacts), contacts);
    add(kg, 2, "labFax", edit("firFax", contacts), contacts);
    add(kg, 3, "labMobil", edit("firMobil", contacts), contacts);
    add(kg, 4, "labMail", edit("firMail", contacts), contacts);
    add(kg, 5, "labWeb", edit("firWeb", contacts), contacts);
    add(kg, 6, "labICQ", edit("firICQ", contacts), contacts);
    add(kg, 7, "labSkype", edit("firSkype", contacts), contacts);
    mid->addWidget(contacts);
    auto *person = named(new QGroupBox(p1), "grpZastupce");
    auto *zg = new QGridLayout(person);
    auto *zastupce = namedLabel("labZastupce", person);
    zastupce->setWordWrap(true);
    zg->addWidget(zastupce, 0, 0, 1, 2);
    add(zg, 1, "labOJmeno", edit("firOJmeno", person), person);
    add(zg, 2, "labOPrijmeni", edit("firOPrijmeni", person), person);
    mid->addWidget(person);
    m_agentGrp = named(new QGroupBox(p1), "grpObchZast");
    auto *ag = new QGridLayout(m_agentGrp);
    add(ag, 0, "labObchZast", edit("firObchZast", m_agentGrp), m_agentGrp);
    mid->addWidget(m_agentGrp);
    mid->addStretch(1);

    auto *hours = named(new QGroupBox(p1), "grpDoba");
    auto *hg = new QGridLayout(hours);
    add(hg, 0, "labDoba01", edit("firDoba01", hours), hours);
    add(hg, 1, "labDoba02", edit("firDoba02", hours), hours);
    add(hg, 2, "labDoba03", edit("firDoba03", hours), hours);
    hg->addWidget(namedLabel("labDobaInfo", hours), 3, 0, 1, 2);
    auto *info = memo("firDobaInfo", hours);
    info->setFixedHeight(60);
    hg->addWidget(info, 4, 0, 1, 2);
    m_infoChar = new QLabel(hours);
    m_infoChar->setObjectName(QStringLiteral("labInfoChar"));
    hg->addWidget(m_infoChar, 5, 0, 1, 2, Qt::AlignRight);
    right->addWidget(hours);
    auto *login = named(new QGroupBox(p1), "grpLogin");
    auto *lg = new QGridLayout(login);
    add(lg, 0, "labLoginName", edit("firLoginName", login), login);
    add(lg, 1, "labLoginPass", edit("firLoginPass", login), login);
    add(lg, 2, "labLoginPass2", edit("firLoginPass2", login), login);
    for (const char *pass : {"firLoginPass", "firLoginPass2"})
        qobject_cast<QLineEdit *>(m_fields.value(QString::fromLatin1(pass)))->setEchoMode(QLineEdit::Password);
    right->addWidget(login);
    right->addStretch(1);
    m_pager->addTab(p1, QString());

    // Page 2: specialisations and makes.
    auto *p2 = named(new QWidget, "tcPage02");
    auto *p2l = new QHBoxLayout(p2);
    auto *specGrp = named(new QGroupBox(p2), "grpSpec");
    auto *sv = new QVBoxLayout(specGrp);
    m_spec = new QListWidget(specGrp);
    m_spec->setObjectName(QStringLiteral("firSpec"));
    sv->addWidget(m_spec);
    auto *signGrp = named(new QGroupBox(p2), "grpSigns");
    auto *gv = new QVBoxLayout(signGrp);
    m_signs = new QListWidget(signGrp);
    m_signs->setObjectName(QStringLiteral("firSigns"));
    gv->addWidget(m_signs);
    p2l->addWidget(specGrp, 1);
    p2l->addWidget(signGrp, 1);
    // Ticks made by buildSpecList are ignored; a user's tick only recolours the item.
    connect(m_spec, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (!m_building)
            makeItemLook(item);
    });
    // A make's tick goes through makeChanged, which holds the number of ticked makes to kMaxMakes.
    connect(m_signs, &QListWidget::itemChanged, this, &TfProfil::makeChanged);
    m_pager->addTab(p2, QString());

    // Page 3: logo and premises photo.
    auto *p3 = named(new QWidget, "tcPage03");
    auto *p3l = new QHBoxLayout(p3);
    // picture 0 is the logo and 1 the premises photo. The new image label goes out through out,
    // and its button opens pictureChange for that picture.
    const auto pictureBox = [this, p3](const char *group, const char *image, const char *button, QSize size,
                                       QLabel **out, int picture) {
        auto *grp = named(new QGroupBox(p3), group);
        auto *g = new QVBoxLayout(grp);
        auto *img = new QLabel(grp);
        img->setObjectName(QString::fromLatin1(image));
        img->setFixedSize(size);
        img->setFrameShape(QFrame::Box);
        img->setAlignment(Qt::AlignCenter);
        img->setAutoFillBackground(true);
        g->addWidget(img, 0, Qt::AlignHCenter);
        auto *btn = named(new QPushButton(grp), button);
        g->addWidget(btn, 0, Qt::AlignHCenter);
        g->addStretch(1);
        connect(btn, &QPushButton::clicked, this, [this, picture] { pictureChange(picture); });
        *out = img;
        return grp;
    };
    p3l->addWidget(pictureBox("grpLogo", "imgLogo", "btnLogoChange", kLogoSize, &m_imgLogo, 0));
    p3l->addWidget(pictureBox("grpArea", "imgArea1", "btnFotoChange1", kAreaSize, &m_imgArea1, 1));
    p3l->addStretch(1);
    m_pager->addTab(p3, QString());
    // Switching tabs by clicking them also updates the « and » buttons.
    connect(m_pager, &QTabWidget::currentChanged, this, [this] { refreshNavigation(); });

    auto *bottom = new QHBoxLayout;
    m_prev = named(new QPushButton(QStringLiteral("«"), page), "btnNavPrev", false);
    m_next = named(new QPushButton(QStringLiteral("»"), page), "btnNavNext", false);
    m_getBtn = named(new QPushButton(page), "btnMainProfilGet");
    auto *ok = named(new QPushButton(page), "frmBtnOK");
    auto *no = named(new QPushButton(page), "frmBtnNO");
    bottom->addWidget(m_prev);
    bottom->addWidget(m_next);
    bottom->addSpacing(20);
    bottom->addWidget(m_getBtn);
    bottom->addStretch(1);
    bottom->addWidget(no);
    bottom->addWidget(ok);
    v->addLayout(bottom);
    connect(m_prev, &QPushButton::clicked, this, [this] { navigate(-1); });
    connect(m_next, &QPushButton::clicked, this, [this] { navigate(1); });
    connect(m_getBtn, &QPushButton::clicked, this, &TfProfil::refreshFromPortal);
    connect(ok, &QPushButton::clicked, this, [this] { saveClick(); });
    connect(no, &QPushButton::clicked, this, &TfProfil::cancelClick);

    // The key filter, the maximum lengths and the counters.
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
        QWidget *w = it.value();
        QWidget *target = w;
        // For the editable combos, the filter and the properties sit on their inner line edit,
        // where the keys arrive.
        if (auto *c = qobject_cast<QComboBox *>(w))
            target = c->lineEdit();
        // The profilField property tells eventFilter and keyPress which rule applies to the widget
        // the event arrives at.
        target->setProperty("profilField", it.key());
        if (!fieldKeyword(it.key()).isEmpty())
            target->installEventFilter(this);
        if (auto *e = qobject_cast<QLineEdit *>(target)) {
            // Only line edits take the length from setMaxLength; memos are cut in their
            // textChanged handler below.
            if (const int max = fieldMaxLength(it.key()); max > 0)
                e->setMaxLength(max);
            const QString keyword = fieldKeyword(it.key());
            if (!keyword.isEmpty())
                // A pasted text keeps only the characters that could have been typed.
                connect(e, &QLineEdit::textEdited, this, [e, keyword](const QString &typed) {
                    QString kept;
                    for (const QChar c : typed)
                        if (inClasses(keyword, c))
                            kept += c;
                    if (kept != typed) {
                        // For example, firPSC edited to "12a3" with the cursor at 4 keeps "123"
                        // with the cursor at 3.
                        const int cursor = std::max(0, int(e->cursorPosition() - (typed.size() - kept.size())));
                        e->setText(kept);
                        e->setCursorPosition(std::min(cursor, int(kept.size())));
                    }
                });
        }
        if (auto *m = qobject_cast<QPlainTextEdit *>(w))
            connect(m, &QPlainTextEdit::textChanged, this, [this, m, name = it.key()] {
                const int max = fieldMaxLength(name);
                if (max > 0 && m->toPlainText().size() > max) {
                    QString cut = m->toPlainText().left(max);
                    m->setPlainText(cut);
                    QTextCursor c = m->textCursor();
                    c.movePosition(QTextCursor::End);
                    m->setTextCursor(c);
                }
                refreshCounters();
            });
    }
    // This makes sure firPSC's focus events reach eventFilter, which runs the post-code lookup
    // when the field is left.
    m_fields.value(QStringLiteral("firPSC"))->installEventFilter(this);
    // A chosen city selects its district, unless code is filling the combos.
    connect(m_city, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_building)
            selectDistrictOfCity();
    });
    return page;
}

// The administrator's view of m_valList and m_dataMain, filled by showSetupPage. Its « button
// returns to the login page.
QWidget *TfProfil::buildSetupPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("pgSetup"));
    auto *v = new QVBoxLayout(page);
    m_setupTable = new QTableWidget(page);
    m_setupTable->setObjectName(QStringLiteral("valList"));
    m_setupTable->setColumnCount(4);
    m_setupTable->setHorizontalHeaderLabels(
        {QStringLiteral("Control"), QStringLiteral("Field"), QStringLiteral("Stored"), QStringLiteral("New")});
    m_setupTable->horizontalHeader()->setStretchLastSection(true);
    v->addWidget(m_setupTable, 1);
    m_setupData = new QPlainTextEdit(page);
    m_setupData->setObjectName(QStringLiteral("dataMain"));
    m_setupData->setReadOnly(true);
    m_setupData->setMaximumHeight(150);
    v->addWidget(m_setupData);
    auto *back = new QPushButton(QStringLiteral("«"), page);
    v->addWidget(back, 0, Qt::AlignLeft);
    connect(back, &QPushButton::clicked, this, [this] { setMainPage(QStringLiteral("pgLogin")); });
    return page;
}

void TfProfil::applyPicture()
{
    // The edition's login picture with its small logo near the bottom left.
    const Pictures &store = Pictures::instance();
    QPixmap picture = store.get(QStringLiteral("LOGO_LOGIN"));
    const QPixmap small = store.get(QStringLiteral("LOGO_SMALL"));
    // The small logo goes 1 px from the left edge, with its bottom 10 px above the picture's
    // bottom edge.
    if (!picture.isNull() && !small.isNull()) {
        QPainter p(&picture);
        p.drawPixmap(1, picture.height() - small.height() - 10, small);
    }
    // Only pictures wider than the label's fixed 240 px are scaled down to it.
    if (!picture.isNull() && picture.width() > m_logImage->width())
        picture = picture.scaledToWidth(m_logImage->width(), Qt::SmoothTransformation);
    m_logImage->setPixmap(picture);
}

void TfProfil::translate()
{
    // The picture is set even when there is no dictionary.
    applyPicture();
    if (!m_s.ts)
        return;
    m_s.ts->dictionary().translateWindow(this, QStringLiteral("fProfil"), true);
    for (int i = 0; i < m_pager->count(); ++i)
        m_pager->setTabText(i, textOf(QStringLiteral("fProfil.") + m_pager->widget(i)->objectName()));
}

// ---------------------------------------------------------------- pages

void TfProfil::setMainPage(const QString &name)
{
    // An unknown name leaves the current page as it is.
    if (name == QLatin1String("pgLogin"))
        m_pages->setCurrentWidget(m_pgLogin);
    else if (name == QLatin1String("pgRegistrace"))
        m_pages->setCurrentWidget(m_pgRegistrace);
    else if (name == QLatin1String("pgSetup"))
        m_pages->setCurrentWidget(m_pgSetup);
}

void TfProfil::setSubPage(const QString &name)
{
    // Any name other than pgNew selects pgExist.
    m_sub->setCurrentWidget(name == QLatin1String("pgNew") ? m_pgNew : m_pgExist);
}

QString TfProfil::mainPage() const
{
    return m_pages->currentWidget()->objectName();
}

QString TfProfil::subPage() const
{
    return m_sub->currentWidget()->objectName();
}

void TfProfil::setStateText(const QString &t)
{
    // A "|" in dictionary texts marks a line break.
    m_state->setText(QString(t).replace(QLatin1Char('|'), QLatin1Char('\n')));
}

QString TfProfil::stateText() const
{
    return m_state->text();
}

void TfProfil::navigate(int step)
{
    // For example, on the last of three tabs, step +1 stays at index 2.
    m_pager->setCurrentIndex(std::clamp(m_pager->currentIndex() + step, 0, m_pager->count() - 1));
    refreshNavigation();
}

void TfProfil::refreshNavigation()
{
    m_prev->setEnabled(m_pager->currentIndex() > 0);
    m_next->setEnabled(m_pager->currentIndex() < m_pager->count() - 1);
}

void TfProfil::showSetupPage()
{
    m_setupTable->setRowCount(int(m_valList.size()));
    for (int i = 0; i < m_valList.size(); ++i) {
        const ValRow &r = m_valList.at(i);
        // Password columns show one "*" per character, both stored and new.
        const bool secret = r.field.startsWith(QLatin1String("uPassword"), Qt::CaseInsensitive);
        const auto shown = [secret](const QString &v) { return secret ? QString(v.size(), QLatin1Char('*')) : v; };
        m_setupTable->setItem(i, 0, new QTableWidgetItem(r.control));
        m_setupTable->setItem(i, 1, new QTableWidgetItem(r.field));
        m_setupTable->setItem(i, 2, new QTableWidgetItem(shown(r.stored)));
        m_setupTable->setItem(i, 3, new QTableWidgetItem(shown(r.fresh)));
    }
    QString data;
    for (auto it = m_dataMain.cbegin(); it != m_dataMain.cend(); ++it)
        data += it.key() + QLatin1Char('=') + it.value() + QLatin1Char('\n');
    // The firCols mapping is appended below the m_dataMain keys, one per line.
    data += QStringLiteral("\n[firCols]\n") + firCols().join(QLatin1Char('\n'));
    m_setupData->setPlainText(data);
    setMainPage(QStringLiteral("pgSetup"));
}

// ---------------------------------------------------------------- entries

int TfProfil::runModal()
{
    Dialogs::Interaction what;
    what.kind = QStringLiteral("profile");
    what.name = objectName();
    what.caption = windowTitle();
    what.defaultResult = OK; // an unattended run goes on; its own steps deal with a missing profile
    return Dialogs::instance().exec(this, what);
}

// Returns false only when the window ended with Abort, that is through the Close button; OK and
// Ignore both count as going on.
bool TfProfil::profileOpenNew()
{
    translate();
    setMainPage(QStringLiteral("pgLogin"));
    setSubPage(QStringLiteral("pgNew"));
    m_welcome->show();
    setStateText(text("fProfil.logUserStateNone"));
    m_dataMain[QStringLiteral("formState")] = QStringLiteral("new");
    loadProxySettings();
    // The window opens on the login page with the pgNew sub-page, for a workstation without a
    // profile.
    return runModal() != Abort;
}

bool TfProfil::profileOpenActivate()
{
    translate();
    setMainPage(QStringLiteral("pgLogin"));
    setSubPage(QStringLiteral("pgExist"));
    m_welcome->show();
    setStateText(text("fProfil.logUserStateNoAct"));
    // The activation group takes the title for a profile waiting to be activated.
    m_activateGrp->setTitle(text("fProfil.logLoginActivateGrp"));
    m_dataMain[QStringLiteral("formState")] = QStringLiteral("new");
    loadProxySettings();
    return runModal() != Abort;
}

bool TfProfil::profileOpenPending()
{
    translate();
    setMainPage(QStringLiteral("pgLogin"));
    setSubPage(QStringLiteral("pgExist"));
    m_welcome->show();
    setStateText(text("fProfil.zzz-InfoSend"));
    m_activateGrp->setTitle(text("fProfil.logLoginActivateGrp2"));
    // Unlike the other two openings, formState here is "edit", so Cancel in the form goes back to
    // the login page.
    m_dataMain[QStringLiteral("formState")] = QStringLiteral("edit");
    loadProxySettings();
    return runModal() != Abort;
}

// The window opens straight on the registration form with the stored profile. An Abort here ends
// the application, through terminate or through a quit queued on the event loop. 1 is returned in
// every case.
int TfProfil::profileOpenEdit()
{
    translate();
    m_activateGrp->setTitle(text("fProfil.logLoginActivateGrp2"));
    profileFormLoad();
    // With "reedit", a save without changes and also Cancel end the window, through saveClick and
    // cancelClick.
    m_dataMain[QStringLiteral("formState")] = QStringLiteral("reedit");
    loadProxySettings();
    if (runModal() == Abort) {
        if (m_s.terminate)
            m_s.terminate();
        else
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    return 1;
}

// 0 opens the new-profile page, 2 the activation page and 3 the pending page. Any other value
// skips the window and returns 1; 0 comes back only after an Abort.
int TfProfil::profileCheck(int profileState)
{
    bool go = true;
    switch (profileState) {
    case 0:
        go = profileOpenNew();
        break;
    case 2:
        go = profileOpenActivate();
        break;
    case 3:
        go = profileOpenPending();
        break;
    default:
        break;
    }
    return go ? 1 : 0;
}

void TfProfil::profileLoginPageRefresh()
{
    TD &td = *m_s.td;
    // Without a main tUser row, the window offers a login or a registration.
    if (td.scalar(QStringLiteral("SELECT count(*) FROM tUser WHERE sMain = 1")).toInt() == 0) {
        setStateText(text("fProfil.logUserStateNone"));
        setSubPage(QStringLiteral("pgNew"));
        return;
    }
    const QString uwID = td.scalar(QStringLiteral("SELECT uwID FROM tUser WHERE sMain = 1 ORDER BY uID LIMIT 1")).toString();
    const QString sendP = td.scalar(QStringLiteral("SELECT sSendP FROM tUser WHERE sMain = 1 ORDER BY uID LIMIT 1")).toString();
    // No uwID: the profile waits for activation. uwID with sSendP "1": changes wait, and the
    // welcome is hidden. An activated row with sSendP other than "1" leaves the page as it is.
    if (uwID.isEmpty()) {
        setStateText(text("fProfil.logUserStateNoAct"));
        setSubPage(QStringLiteral("pgExist"));
    } else if (sendP == QLatin1String("1")) {
        m_welcome->hide();
        setStateText(text("fProfil.zzz-InfoSend"));
        m_activateGrp->setTitle(text("fProfil.logLoginActivateGrp2"));
        setSubPage(QStringLiteral("pgExist"));
    }
}

// ---------------------------------------------------------------- proxy

void TfProfil::loadProxySettings()
{
    TS &ts = *m_s.ts;
    m_proxyUse->setChecked(ts.getSetting(QStringLiteral("proxyUse")) == QLatin1String("1"));
    m_proxyServer->setText(ts.getSetting(QStringLiteral("proxyServer")));
    m_proxyPort->setText(ts.getSetting(QStringLiteral("proxyPort")));
    m_proxyUser->setText(ts.getSetting(QStringLiteral("proxyUserName")));
    // The proxy password is read through the secret setting store, unlike the other four values.
    m_proxyPass->setText(ts.getSecretSetting(QStringLiteral("proxyUserPass")));
    proxyFieldsEnabled(m_proxyUse->isChecked());
}

void TfProfil::saveProxySettings()
{
    TS &ts = *m_s.ts;
    // With the proxy off, the address and credentials are saved empty; loginUserClick, by
    // contrast, keeps them.
    const bool on = m_proxyUse->isChecked();
    ts.setSetting(QStringLiteral("proxyUse"), on ? QStringLiteral("1") : QStringLiteral("0"));
    ts.setSetting(QStringLiteral("proxyServer"), on ? m_proxyServer->text() : QString());
    ts.setSetting(QStringLiteral("proxyPort"), on ? m_proxyPort->text() : QString());
    ts.setSetting(QStringLiteral("proxyUserName"), on ? m_proxyUser->text() : QString());
    ts.setSecretSetting(QStringLiteral("proxyUserPass"), on ? m_proxyPass->text() : QString());
}

void TfProfil::proxyFieldsEnabled(bool on)
{
    for (QLineEdit *e : {m_proxyServer, m_proxyPort, m_proxyUser, m_proxyPass})
        e->setEnabled(on);
}

void TfProfil::systemProxyClick()
{
    const QString value = systemProxyValue();
    const SystemProxy p = parseSystemProxy(value);
    m_proxyServer->setText(p.server);
    m_proxyPort->setText(QString::number(p.port));
    // The use box is ticked only when the system reports a proxy that has a server. The port is
    // written as a number, so one the parse did not find shows as its numeric value.
    m_proxyUse->setChecked(!value.isEmpty() && !p.server.isEmpty());
}

void TfProfil::proxyTestClick()
{
    m_proxyTestBar->setValue(0);
    m_proxyTestPanel->show();
    setEnabled(false);
    m_proxyTestTime->start();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The settings are saved first, so sessionCheck uses the fields as they stand. The window
    // stays disabled and the wait cursor stays set for the whole blocking call.
    saveProxySettings();
    const int result = m_s.client->sessionCheck(0);
    QApplication::restoreOverrideCursor();
    m_proxyTestTime->stop();
    m_proxyTestPanel->hide();
    setEnabled(true);
    // Only a result of 1 counts as a working connection; any other value warns.
    if (result == 1)
        message(text("mText.Informace"), text("fProfil.logProxyTestOK"), TfInfo::Information);
    else
        message(text("mText.Pozor"), text("fProfil.logProxyTestBad"), TfInfo::Warning);
}

// ---------------------------------------------------------------- login page

void TfProfil::loginUserClick()
{
    TS &ts = *m_s.ts;
    const QString name = m_logLogin->text();
    const QString pass = m_logPassword->text();
    // A name or password of only spaces counts as empty.
    if (name.trimmed().isEmpty() || pass.trimmed().isEmpty()) {
        message(text("mText.Pozor"), text("mLogin.NoNameOrPass"), TfInfo::Warning);
        m_logLogin->setFocus();
        return;
    }
    // The proxy as the fields stand, also when it is off.
    ts.setSetting(QStringLiteral("proxyUse"), m_proxyUse->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    ts.setSetting(QStringLiteral("proxyServer"), m_proxyServer->text());
    ts.setSetting(QStringLiteral("proxyPort"), m_proxyPort->text());
    ts.setSetting(QStringLiteral("proxyUserName"), m_proxyUser->text());
    ts.setSecretSetting(QStringLiteral("proxyUserPass"), m_proxyPass->text());
    ts.setUserValue(QStringLiteral("uLogin"), name);
    // The password goes into the user values through secrets::protect.
    ts.setUserValue(QStringLiteral("uPassword"), secrets::protect(pass));
    if (m_s.logInfo) {
        m_s.logInfo->setPage(QStringLiteral("pgInfo"));
        m_s.logInfo->showAdvert(QStringLiteral("pgWeb"));
        if (!Dialogs::instance().isBatch())
            m_s.logInfo->showStartWindow();
    }
    m_exchange.downloadProfile();
    // The download is judged by whether uwID is set afterwards, not by its return value.
    if (ts.getUserValue(QStringLiteral("uwID")).isEmpty()) {
        m_logLogin->clear();
        m_logPassword->clear();
        message(text("mText.Pozor"), text("mLogin.NoProfileAccepted"), TfInfo::Warning);
    } else {
        // mainLogin runs before done(OK), while the window is still modal.
        if (m_s.mainLogin)
            m_s.mainLogin();
        done(OK);
    }
    // The start window is hidden after both outcomes.
    if (m_s.logInfo)
        m_s.logInfo->hideStartWindowLater();
}

void TfProfil::registerClick()
{
    saveProxySettings();
    // The proxy is saved before the form opens, as with the other login-page buttons.
    profileFormNew();
}

void TfProfil::editClick()
{
    saveProxySettings();
    profileFormLoad();
    // formState "edit" makes Cancel in the form return to the login page instead of ending the
    // window.
    m_dataMain[QStringLiteral("formState")] = QStringLiteral("edit");
}

void TfProfil::activateClick()
{
    saveProxySettings();
    profileActivate();
}

void TfProfil::closeClick()
{
    saveProxySettings();
    // Abort makes the profileOpen entries return false and makes profileOpenEdit end the
    // application.
    done(Abort);
}

// ---------------------------------------------------------------- the form

void TfProfil::formPrepare()
{
    m_valList.clear();
    for (const QString &line : firCols()) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // For example, "firPSC=uZip" gives the control firPSC and the column uZip.
        m_valList.append({line.left(eq), line.mid(eq + 1), QString(), QString()});
    }
    for (QLabel *img : {m_imgLogo, m_imgArea1}) {
        img->setPixmap(QPixmap());
        QPalette p = img->palette();
        // Empty picture boxes take the base colour.
        p.setColor(QPalette::Window, palette().color(QPalette::Base));
        img->setPalette(p);
    }
    m_fields.value(QStringLiteral("firJmeno"))->setEnabled(true);
    m_pager->setCurrentIndex(0);
    refreshNavigation();
    m_zipEntered.clear();
    refreshCounters();
}

QString TfProfil::storedValue(const QString &f) const
{
    // Column names are compared without case. An unknown field gives an empty string, just as a
    // known one without a value does.
    for (const ValRow &r : m_valList)
        if (r.field.compare(f, Qt::CaseInsensitive) == 0)
            return r.stored;
    return {};
}

QString TfProfil::newValue(const QString &f) const
{
    for (const ValRow &r : m_valList)
        if (r.field.compare(f, Qt::CaseInsensitive) == 0)
            return r.fresh;
    return {};
}

void TfProfil::setNewValue(const QString &f, const QString &value)
{
    // Unknown fields are ignored, so a mark such as sSendP can be set only because firCols lists
    // it.
    for (ValRow &r : m_valList)
        if (r.field.compare(f, Qt::CaseInsensitive) == 0)
            r.fresh = value;
}

QWidget *TfProfil::field(const QString &name) const
{
    return m_fields.value(name);
}

QString TfProfil::fieldText(const QString &name) const
{
    QWidget *w = m_fields.value(name);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        return m->toPlainText();
    // A combo gives its current text, whether typed or chosen.
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    return {};
}

void TfProfil::setFieldText(const QString &name, const QString &value)
{
    QWidget *w = m_fields.value(name);
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
        e->setText(value);
    } else if (auto *m = qobject_cast<QPlainTextEdit *>(w)) {
        m->setPlainText(value);
    } else if (auto *c = qobject_cast<QComboBox *>(w)) {
        // A combo is cut down to the one given item, which also becomes its current text.
        c->clear();
        c->addItem(value);
        c->setCurrentIndex(0);
    }
}

void TfProfil::buildSpecList(const QString &special)
{
    m_building = true;
    m_spec->clear();
    // For example, "101" is padded with 47 "0"s, and position 3 is then ticked.
    const QString flags = special.leftJustified(kSpecialLength, QLatin1Char('0'));
    TQuery &q = m_s.td->query(QStringLiteral("tProfilSpec"));
    q.prepare(QStringLiteral("SELECT usText, usPos, usSel FROM cUserSpec WHERE usActive = 1 ORDER BY usOrd, usText"));
    if (m_s.td->openQuery(q)) {
        for (; !q.eof(); q.next()) {
            auto *item = new QListWidgetItem(q.text(QStringLiteral("usText")), m_spec);
            const int pos = q.value(QStringLiteral("usPos")).toInt();
            // UserRole holds the flag position; UserRole+1 holds usSel, which makeItemLook shows
            // in bold.
            item->setData(Qt::UserRole, pos);
            item->setData(Qt::UserRole + 1, q.text(QStringLiteral("usSel")) == QLatin1String("1"));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // Positions outside 1 to 50 are never ticked.
            const bool on = pos >= 1 && pos <= kSpecialLength && flags.at(pos - 1) == QLatin1Char('1');
            item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
            makeItemLook(item);
        }
    }
    // closeQuery runs even when the query failed to open.
    m_s.td->closeQuery(q);
    m_building = false;
}

void TfProfil::buildMakeList(const QString &signs)
{
    m_building = true;
    m_signs->clear();
    // For example, "X;Y;" gives the codes X and Y; empty parts are skipped.
    const QStringList chosen = signs.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    TQuery &q = m_s.td->query(QStringLiteral("tProfilSigns"));
    q.prepare(QStringLiteral("SELECT cmSignName, cmSignSpec FROM cCarMod WHERE cmSignSpec IS NOT NULL AND cmSignSpec <> '' "
                             "AND cmLevel = 0 ORDER BY cmSignName"));
    if (m_s.td->openQuery(q)) {
        for (; !q.eof(); q.next()) {
            auto *item = new QListWidgetItem(q.text(QStringLiteral("cmSignName")), m_signs);
            const QString code = q.text(QStringLiteral("cmSignSpec"));
            item->setData(Qt::UserRole, code);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(chosen.contains(code) ? Qt::Checked : Qt::Unchecked);
            makeItemLook(item);
        }
    }
    m_s.td->closeQuery(q);
    m_building = false;
}

void TfProfil::makeItemLook(QListWidgetItem *item)
{
    QFont f = item->font();
    // Bold comes from UserRole+1, which only specialisation items set; a ticked item is drawn
    // blue.
    f.setBold(item->data(Qt::UserRole + 1).toBool());
    item->setFont(f);
    item->setForeground(item->checkState() == Qt::Checked ? QColor(Qt::blue) : QColor(Qt::black));
}

void TfProfil::makeChanged(QListWidgetItem *item)
{
    if (m_building)
        return;
    if (item->checkState() == Qt::Checked) {
        int checked = 0;
        for (int i = 0; i < m_signs->count(); ++i)
            checked += m_signs->item(i)->checkState() == Qt::Checked;
        // The count includes the new tick, so the tick that goes past kMaxMakes is undone.
        if (checked > kMaxMakes) {
            // m_building stops the undo's own itemChanged from running this handler again.
            m_building = true;
            item->setCheckState(Qt::Unchecked);
            m_building = false;
            makeItemLook(item);
            message(QStringLiteral("Upozornění"), QStringLiteral("Lze zaškrtnout maximálně 5 značek!"), TfInfo::Warning,
                    QStringLiteral("OK"));
            return;
        }
    }
    // Changing the font and colour fires itemChanged again; raising m_building keeps that from
    // looping.
    m_building = true;
    makeItemLook(item);
    m_building = false;
}

void TfProfil::refreshCounters()
{
    const auto count = [this](const char *name, QLabel *label) {
        const QString n = QString::fromLatin1(name);
        // For example, a 12-character motto shows "12/max 255".
        label->setText(fmt(QStringLiteral("%d/max %d"), int(fieldText(n).size()), fieldMaxLength(n)));
    };
    count("firMotto", m_mottoChar);
    count("firDobaInfo", m_infoChar);
}

void TfProfil::fillFieldsFromStored()
{
    // Raised so that filling firMesto does not make its index handler choose a district.
    m_building = true;
    for (const ValRow &r : std::as_const(m_valList))
        if (r.control.startsWith(QLatin1String("fir")) && m_fields.contains(r.control))
            setFieldText(r.control, r.stored);
    m_building = false;
}

void TfProfil::profileFormNew()
{
    formPrepare();
    buildSpecList(QString());
    buildMakeList(QString());
    // After formPrepare every stored value is empty, so this clears the fields.
    fillFieldsFromStored();
    for (const char *f : {"firLoginName", "firLoginPass", "firLoginPass2"})
        setFieldText(QString::fromLatin1(f), QString());
    // An empty userID makes storeProfile create a new main row.
    m_dataMain[QStringLiteral("userID")].clear();
    m_dataMain[QStringLiteral("userWID")].clear();
    m_dataMain[QStringLiteral("userState")] = QStringLiteral("new");
    // With zipVerified empty, validation asks for a post code that has been checked.
    m_dataMain[QStringLiteral("zipVerified")].clear();
    m_agentGrp->show();
    m_getBtn->hide();
    m_nameCantChange->clear();
    m_nameCantChange->hide();
    m_building = true;
    // Both combos show the "post code first" hint until zipLeave fills them.
    for (QComboBox *c : {m_city, m_district}) {
        c->clear();
        c->addItem(text("fProfil.zzz-ZipFirst"));
        c->setCurrentIndex(0);
    }
    m_building = false;
    setFieldText(QStringLiteral("firStat"), text("fProfil.zzz-DefaultStat"));
    refreshCounters();
    setMainPage(QStringLiteral("pgRegistrace"));
}

void TfProfil::profileFormLoad()
{
    formPrepare();
    QMap<QString, QString> row;
    TQuery &q = m_s.td->query(QStringLiteral("tProfilRow"));
    // The profile is the main row with the lowest uID.
    q.prepare(QStringLiteral("SELECT * FROM tUser WHERE sMain = 1 ORDER BY uID LIMIT 1"));
    if (m_s.td->openQuery(q) && q.recordCount() > 0)
        for (int i = 0; i < q.fieldCount(); ++i)
            row.insert(q.fieldNames().at(i).toLower(), q.value(i).toString());
    m_s.td->closeQuery(q);
    for (ValRow &r : m_valList) {
        QString v = row.value(r.field.toLower());
        // Both uPassword and uPasswordNew are revealed.
        if (r.field.startsWith(QLatin1String("uPassword"), Qt::CaseInsensitive))
            v = secrets::reveal(v);
        r.stored = r.fresh = v;
    }
    m_dataMain[QStringLiteral("userID")] = row.value(QStringLiteral("uid"));
    m_dataMain[QStringLiteral("userWID")] = row.value(QStringLiteral("uwid"));
    m_dataMain[QStringLiteral("userState")] = QStringLiteral("edit");
    // An activated profile has a uwID. Its company name is locked, the agent group hidden and the
    // refresh-from-portal button shown.
    const bool activated = !row.value(QStringLiteral("uwid")).isEmpty();
    if (activated) {
        m_agentGrp->hide();
        m_getBtn->show();
        m_nameCantChange->setText(text("fProfil.labNameCantChange").replace(QLatin1Char('|'), QLatin1Char('\n')));
        m_nameCantChange->show();
    } else {
        m_agentGrp->show();
        m_getBtn->hide();
        m_nameCantChange->clear();
        m_nameCantChange->hide();
    }
    buildSpecList(storedValue(QStringLiteral("uSpecial")));
    buildMakeList(storedValue(QStringLiteral("uSpecialSign")));
    fillFieldsFromStored();
    m_fields.value(QStringLiteral("firJmeno"))->setEnabled(!activated);
    m_building = true;
    // The district combo gets the stored name as its only item, with the stored uArea as the
    // item's data. A save without a new lookup then keeps the same district.
    setFieldText(QStringLiteral("firOkres"), storedValue(QStringLiteral("uAreaName")));
    m_district->setItemData(0, storedValue(QStringLiteral("uArea")));
    m_building = false;
    m_dataMain[QStringLiteral("zipVerified")] =
        storedValue(QStringLiteral("uZip")).isEmpty() ? QString() : QStringLiteral("3");
    const QString passNew = storedValue(QStringLiteral("uPasswordNew"));
    // A new password still waiting wins over the current one, and the same holds for the login.
    const QString pass = passNew.isEmpty() ? storedValue(QStringLiteral("uPassword")) : passNew;
    setFieldText(QStringLiteral("firLoginPass"), pass);
    setFieldText(QStringLiteral("firLoginPass2"), pass);
    const QString loginNew = storedValue(QStringLiteral("uLoginNew"));
    setFieldText(QStringLiteral("firLoginName"), loginNew.isEmpty() ? storedValue(QStringLiteral("uLogin")) : loginNew);
    // A profile taken over from the portal without a country gets the
    // default one: the field cannot be edited and saving needs it.
    if (fieldText(QStringLiteral("firStat")).isEmpty())
        setFieldText(QStringLiteral("firStat"), text("fProfil.zzz-DefaultStat"));
    // The stored post code counts as already entered, so leaving the field unchanged runs no
    // lookup.
    m_zipEntered = fieldText(QStringLiteral("firPSC"));
    showPicture(0, storedValue(QStringLiteral("uLogo")));
    showPicture(1, storedValue(QStringLiteral("uArea1")));
    refreshCounters();
    setMainPage(QStringLiteral("pgRegistrace"));
}

void TfProfil::showPicture(int picture, const QString &fileName)
{
    QLabel *img = picture == 0 ? m_imgLogo : m_imgArea1;
    // A missing or unreadable file leaves the label empty. Otherwise the image is scaled to fit
    // the label, keeping its ratio.
    const QString file = fileName.isEmpty() ? QString() : paths::safeFileIn(photoFolder(), fileName);
    QImage image;
    if (!file.isEmpty() && QFileInfo::exists(file))
        image.load(file);
    img->setPixmap(image.isNull() ? QPixmap()
                                  : QPixmap::fromImage(image.scaled(img->size(), Qt::KeepAspectRatio,
                                                                    Qt::SmoothTransformation)));
}

void TfProfil::refreshFromPortal()
{
    // Only with result 1 are the user values reloaded and the form rebuilt, which drops unsaved
    // edits.
    if (m_exchange.downloadProfile() == 1) {
        m_s.ts->loadUserValues();
        profileFormLoad();
    }
}

// ---------------------------------------------------------------- post code

void TfProfil::setCityItems(const QList<QPair<QString, QString>> &items)
{
    m_city->clear();
    for (const auto &[id, name] : items)
        m_city->addItem(name, id);
}

void TfProfil::selectDistrictOfCity()
{
    const QString id = m_city->currentData().toString();
    int found = -1;
    // The last district whose data equals the city's id wins. No match or an empty id gives index
    // -1, so no district is selected.
    for (int i = 0; i < m_district->count() && !id.isEmpty(); ++i)
        if (m_district->itemData(i).toString() == id)
            found = i;
    m_district->setCurrentIndex(found);
}

void TfProfil::zipLeave()
{
    const QString zip = fieldText(QStringLiteral("firPSC"));
    // An unchanged post code needs no lookup.
    if (zip == m_zipEntered)
        return;
    m_zipEntered = zip;
    // From here on, m_building keeps the combos' index changes from choosing districts while they
    // are filled.
    m_building = true;
    m_dataMain[QStringLiteral("zipVerified")].clear();
    m_city->clear();
    // A placeholder is shown while the blocking lookup runs; the repaint makes it visible at once.
    m_city->setEditText(QStringLiteral("... ... ... ..."));
    m_district->clear();
    m_city->repaint();
    myCityRecord record;
    m_exchange.zipLookup(fieldText(QStringLiteral("firStat")), zip, record);
    m_city->clear();
    m_city->setEditText(QString());
    const QString lang = m_s.ts->getTextQuiet(QStringLiteral("appMain.appLang")).toUpper();
    const auto cities = ProfileExchange::listItems(record.cities);
    const auto districts = ProfileExchange::listItems(record.districts);
    bool notFound = false;
    // For Czech and Slovak, a found code fills cities and districts (verified "1"). A successful
    // lookup without a city warns and stays unverified. A failed lookup falls back to every
    // district from cCityOkr (verified "2"), and the city is then typed by hand.
    if (lang == QLatin1String("CZ") || lang == QLatin1String("SK")) {
        if (record.success && !cities.isEmpty()) {
            m_dataMain[QStringLiteral("zipVerified")] = QStringLiteral("1");
            setCityItems(cities);
            for (const auto &[id, name] : districts)
                m_district->addItem(name, id);
        } else if (record.success) {
            m_city->addItem(text("fProfil.zzz-ZipFirst"));
            m_district->clear();
            notFound = true;
        } else {
            m_dataMain[QStringLiteral("zipVerified")] = QStringLiteral("2");
            TQuery &q = m_s.td->query(QStringLiteral("tProfilOkr"));
            q.prepare(QStringLiteral("SELECT okrID, okrName FROM cCityOkr ORDER BY okrName"));
            if (m_s.td->openQuery(q))
                for (; !q.eof(); q.next())
                    m_district->addItem(q.text(QStringLiteral("okrName")), q.text(QStringLiteral("okrID")));
            m_s.td->closeQuery(q);
            m_district->setCurrentIndex(m_district->count() > 0 ? 0 : -1);
        }
    } else if (record.success && !districts.isEmpty()) {
        m_dataMain[QStringLiteral("zipVerified")] = QStringLiteral("2");
        for (const auto &[id, name] : districts)
            m_district->addItem(name, id);
    }
    if (m_city->count() > 0) {
        m_city->setCurrentIndex(0);
        // After a not-found answer the single hint item stays, and no district is chosen.
        if (!notFound)
            selectDistrictOfCity();
    }
    m_building = false;
    // The warning comes after m_building drops, once the combos are settled.
    if (notFound)
        message(text("mText.Pozor"), text("fProfil.zzz-ZipNotFound"), TfInfo::Warning);
    // Focus returns to the post code, and its focus-in records the value again.
    m_fields.value(QStringLiteral("firPSC"))->setFocus();
}

// ---------------------------------------------------------------- pictures

void TfProfil::pictureChange(int picture)
{
    const QString file = Dialogs::instance().openFileName(
        this, text("fProfil.zzz-PictureChoose"), QString(),
        QStringLiteral("Obrázky (*.gif *.jpg *.jpeg *.bmp)"));
    // A cancelled choice or a file that does not exist changes nothing.
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    const QString field = picture == 0 ? QStringLiteral("uLogo") : QStringLiteral("uArea1");
    // The file name is "uL" for the logo or "uA1" for the photo, followed by the client clock as
    // yyMMddHHmmss. The saved file is then looked for under that name plus ".jpg".
    const QString name = (picture == 0 ? QStringLiteral("uL") : QStringLiteral("uA1")) +
                         m_s.client->now().toString(QStringLiteral("yyMMddHHmmss"));
    // A picture chosen earlier in this editing goes; the stored one only when saved.
    const QString current = newValue(field);
    if (!current.isEmpty() && current != storedValue(field))
        if (const QString old = paths::safeFileIn(photoFolder(), current); !old.isEmpty())
            QFile::remove(old);
    QImage image(file);
    const QSize canvas = picture == 0 ? kLogoSize : kAreaSize;
    QString error;
    // A file that is not an image, or a failed save, gives the bad-picture message, and the
    // previous choice stays in place.
    if (image.isNull() ||
        photos::fotoSave(image, photos::KindSmallQuiet, name, photoFolder(), 85, canvas.height(), canvas.width(), &error)
            .isNull()) {
        message(text("mText.Pozor"), fmt(text("fProfil.zzz-PictureBad"), QFileInfo(file).fileName()), TfInfo::Warning);
        return;
    }
    // The new name is taken only when the .jpg exists in the photo folder.
    if (QFileInfo::exists(photoFolder() + name + QStringLiteral(".jpg"))) {
        setNewValue(field, name + QStringLiteral(".jpg"));
        showPicture(picture, name + QStringLiteral(".jpg"));
    }
}

// ---------------------------------------------------------------- saving

QStringList TfProfil::validationLines() const
{
    // Returns one line per problem, "label - problem". The labels are read from the window's own
    // translated labels by object name, so they follow the current language.
    QStringList lines;
    const auto label = [this](const char *name) {
        auto *l = findChild<QLabel *>(QString::fromLatin1(name));
        return l ? l->text() : QString();
    };
    const auto add = [&lines](const QString &first, const QString &second) { lines << first + QStringLiteral(" - ") + second; };
    const QString empty = text("fProfil.zzz-Empty");
    const QString shortText = text("fProfil.zzz-LengthShort");
    const auto f = [this](const char *name) { return fieldText(QString::fromLatin1(name)); };
    if (f("firStat").isEmpty())
        add(label("labStat"), empty);
    if (f("firJmeno").isEmpty())
        add(label("labFirma"), empty);
    else if (f("firJmeno").size() < 4)
        add(label("labFirma"), shortText);
    if (f("firAdresa").isEmpty())
        add(label("labAdresa"), empty);
    if (f("firPSC").isEmpty())
        add(label("labPSC"), empty);
    else if (m_dataMain.value(QStringLiteral("zipVerified")).isEmpty())
        add(label("labPSC"), text("fProfil.zzz-Verified"));
    if (f("firMesto").isEmpty())
        add(label("labMesto"), empty);
    if (f("firOkres").isEmpty())
        add(label("labOkres"), empty);
    if (f("firICO").isEmpty())
        add(label("labICO"), empty);
    // Either a phone or a mobile number is enough.
    if (f("firTel1").isEmpty() && f("firMobil").isEmpty())
        add(text("fProfil.zzz-NoTel"), empty);
    if (f("firMail").isEmpty()) {
        add(label("labMail"), empty);
    } else {
        if (!f("firMail").contains(QLatin1Char('@')))
            add(label("labMail"), text("fProfil.zzz-MailNoSign"));
        if (!f("firMail").contains(QLatin1Char('.')))
            add(label("labMail"), text("fProfil.zzz-MailNoDot"));
    }
    if (f("firOJmeno").isEmpty() || f("firOPrijmeni").isEmpty())
        add(label("labZastupce"), empty);
    if (f("firLoginName").isEmpty())
        add(text("fProfil.zzz-LoginName"), empty);
    else if (f("firLoginName").size() < 4)
        add(text("fProfil.zzz-LoginName"), shortText);
    if (f("firLoginPass").isEmpty())
        add(label("labLoginPass"), empty);
    else if (f("firLoginPass").size() < 6)
        add(label("labLoginPass"), text("fProfil.zzz-PassLength"));
    else if (f("firLoginPass") != f("firLoginPass2"))
        add(label("labLoginPass"), text("fProfil.zzz-PassNoSame"));
    return lines;
}

bool TfProfil::profileValidate()
{
    const QStringList lines = validationLines();
    if (lines.isEmpty())
        return true;
    QString joined;
    for (const QString &line : lines)
        joined += QStringLiteral("|   - ") + line;
    // Colons are removed from the whole text, labels included, and the list is lowered before it
    // goes into the zzz-FieldError template.
    joined.remove(QLatin1Char(':'));
    message(text("mText.Pozor"), fmt(text("fProfil.zzz-FieldError"), joined.toLower()), TfInfo::Warning);
    return false;
}

int TfProfil::saveClick()
{
    QWidget *zip = m_fields.value(QStringLiteral("firPSC"));
    // While the post code still has focus, its lookup runs now, because the focus-out could come
    // too late for validation.
    if (zip->hasFocus() || QApplication::focusWidget() == zip)
        zipLeave();
    if (!profileValidate())
        return -1;
    // Collect the new values.
    for (ValRow &r : m_valList)
        if (r.control.startsWith(QLatin1String("fir")) && m_fields.contains(r.control))
            r.fresh = fieldText(r.control);
    const QString login = fieldText(QStringLiteral("firLoginName"));
    const QString pass = fieldText(QStringLiteral("firLoginPass"));
    // For an activated profile, a changed login or password goes to the New columns and the
    // current ones stay. For example, the same login with a new password sets only uPasswordNew.
    if (!m_dataMain.value(QStringLiteral("userWID")).isEmpty()) {
        setNewValue(QStringLiteral("uLoginNew"), login != newValue(QStringLiteral("uLogin")) ? login : QString());
        setNewValue(QStringLiteral("uPasswordNew"), pass != newValue(QStringLiteral("uPassword")) ? pass : QString());
    } else {
        setNewValue(QStringLiteral("uLogin"), login);
        setNewValue(QStringLiteral("uPassword"), pass);
        setNewValue(QStringLiteral("uLoginNew"), QString());
        setNewValue(QStringLiteral("uPasswordNew"), QString());
    }
    setNewValue(QStringLiteral("uAreaName"), m_district->currentText());
    // uArea is set only when the chosen district has an id; otherwise the old value stays.
    if (m_district->currentIndex() >= 0 && !m_district->currentData().toString().isEmpty())
        setNewValue(QStringLiteral("uArea"), m_district->currentData().toString());
    // For example, ticks at positions 1 and 3 give "101" followed by 47 zeros.
    QString special(kSpecialLength, QLatin1Char('0'));
    for (int i = 0; i < m_spec->count(); ++i) {
        const int pos = m_spec->item(i)->data(Qt::UserRole).toInt();
        if (m_spec->item(i)->checkState() == Qt::Checked && pos >= 1 && pos <= kSpecialLength)
            special[pos - 1] = QLatin1Char('1');
    }
    setNewValue(QStringLiteral("uSpecial"), special);
    QString signs;
    for (int i = 0; i < m_signs->count(); ++i)
        if (m_signs->item(i)->checkState() == Qt::Checked)
            signs += m_signs->item(i)->data(Qt::UserRole).toString() + QLatin1Char(';');
    setNewValue(QStringLiteral("uSpecialSign"), signs);
    setNewValue(QStringLiteral("uType"), QStringLiteral("1"));

    // Change marks.
    for (ValRow &r : m_valList) {
        if (r.field == QLatin1String("uSpecial")) {
            r.stored = r.stored.leftJustified(kSpecialLength, QLatin1Char('0'));
            r.fresh = r.fresh.leftJustified(kSpecialLength, QLatin1Char('0'));
        } else if (r.field == QLatin1String("uSpecialSign") && !r.stored.isEmpty() &&
                   !r.stored.endsWith(QLatin1Char(';'))) {
            r.stored += QLatin1Char(';');
        }
    }
    for (const ValRow &r : std::as_const(m_valList)) {
        // The "zz" rows (pictures and marks) do not set sSendP; the pictures have their own marks
        // below.
        if (r.control.startsWith(QLatin1String("zz")))
            continue;
        if (r.stored != r.fresh) {
            setNewValue(QStringLiteral("sSendP"), QStringLiteral("1"));
            break;
        }
    }
    if (newValue(QStringLiteral("uLogo")) != storedValue(QStringLiteral("uLogo")))
        setNewValue(QStringLiteral("sSendL"), QStringLiteral("1"));
    if (newValue(QStringLiteral("uArea1")) != storedValue(QStringLiteral("uArea1")))
        setNewValue(QStringLiteral("sSendA1"), QStringLiteral("1"));
    for (const char *mark : {"sSendP", "sSendL", "sSendA1", "sSendA2"})
        if (newValue(QString::fromLatin1(mark)).isEmpty())
            setNewValue(QString::fromLatin1(mark), QStringLiteral("0"));

    // When storing fails, nothing below runs: the stored values and the old picture files stay.
    if (storeProfile() != 1)
        return -1;
    // The replaced pictures' files go once the change is stored.
    for (const char *f : {"uLogo", "uArea1"}) {
        const QString field = QString::fromLatin1(f);
        const QString old = storedValue(field);
        if (!old.isEmpty() && old != newValue(field))
            if (const QString file = paths::safeFileIn(photoFolder(), old); !file.isEmpty())
                QFile::remove(file);
    }
    // From here the stored values equal the new ones, so a second save finds no change.
    for (ValRow &r : m_valList)
        r.stored = r.fresh;
    m_s.ts->loadUserValues();
    const bool changed = newValue(QStringLiteral("sSendP")) == QLatin1String("1");
    // With changes, the login page shows the waiting state. Without changes, a "reedit" window
    // closes with OK, and in the other states the form stays open.
    if (changed) {
        setMainPage(QStringLiteral("pgLogin"));
        setSubPage(QStringLiteral("pgExist"));
        profileLoginPageRefresh();
    } else if (m_dataMain.value(QStringLiteral("formState")) == QLatin1String("reedit")) {
        done(OK);
    }
    return changed ? 1 : 0;
}

// Builds one UPDATE with every m_valList column in firCols order, plus sMain = 1. Password columns
// go through secrets::protect.
int TfProfil::storeProfile()
{
    TD &td = *m_s.td;
    QStringList sets;
    QVariantList values;
    for (const ValRow &r : std::as_const(m_valList)) {
        sets << r.field + QStringLiteral(" = ?");
        values << (r.field.startsWith(QLatin1String("uPassword"), Qt::CaseInsensitive) ? secrets::protect(r.fresh)
                                                                                        : r.fresh);
    }
    sets << QStringLiteral("sMain = 1");
    if (!td.transaction())
        return 0;
    bool ok = true;
    const QString userID = m_dataMain.value(QStringLiteral("userID"));
    if (!userID.isEmpty()) {
        // A known row is updated by its uID, bound last after the column values.
        values << userID;
        ok = td.exec(QStringLiteral("UPDATE tUser SET ") + sets.join(QStringLiteral(", ")) +
                         QStringLiteral(" WHERE uID = ?"),
                     values);
    } else {
        // A registration over an existing profile (the administrator's
        // Register Page) makes the new row the one dealer row; the old one is kept aside.
        ok = td.exec(QStringLiteral("DELETE FROM tUser WHERE sMain = 99")) &&
             td.exec(QStringLiteral("INSERT INTO tUser (sMain) VALUES (99)")) &&
             td.exec(QStringLiteral("UPDATE tUser SET sMain = 0 WHERE sMain = 1")) &&
             td.exec(QStringLiteral("UPDATE tUser SET ") + sets.join(QStringLiteral(", ")) +
                         QStringLiteral(" WHERE sMain = 99"),
                     values);
    }
    // A failed statement or a failed commit rolls back and returns 0.
    if (!ok || !td.commit()) {
        td.rollback();
        return 0;
    }
    if (userID.isEmpty())
        m_dataMain[QStringLiteral("userID")] =
            td.scalar(QStringLiteral("SELECT uID FROM tUser WHERE sMain = 1 ORDER BY uID DESC LIMIT 1")).toString();
    return 1;
}

void TfProfil::cancelClick()
{
    // Picture files chosen in this edit but not saved are deleted, and the new names are reset.
    // Other new values stay until the next formPrepare.
    for (const char *f : {"uLogo", "uArea1", "uArea2"}) {
        const QString field = QString::fromLatin1(f);
        const QString fresh = newValue(field);
        if (!fresh.isEmpty() && fresh != storedValue(field))
            if (const QString file = paths::safeFileIn(photoFolder(), fresh); !file.isEmpty())
                QFile::remove(file);
        setNewValue(field, storedValue(field));
    }
    const QString state = m_dataMain.value(QStringLiteral("formState"));
    // "reedit" ends the window with Ignore, which profileOpenEdit does not treat as Abort.
    if (state == QLatin1String("reedit"))
        done(Ignore);
    else
        setMainPage(QStringLiteral("pgLogin"));
}

// ---------------------------------------------------------------- activation

void TfProfil::profileActivate()
{
    if (m_s.logInfo) {
        m_s.logInfo->setPage(QStringLiteral("pgInfo"));
        m_s.logInfo->showAdvert(QStringLiteral("pgWeb"));
        if (!Dialogs::instance().isBatch())
            m_s.logInfo->showStartWindow();
    }
    // 0 means accepted: both pictures are transferred with "S", the user values reloaded and the
    // window closed with OK. 4 carries details in "blacklist" and "bad". Any other code ends in a
    // message.
    const int code = m_exchange.sendProfile();
    const auto hide = [this] {
        if (m_s.logInfo)
            m_s.logInfo->hideStartWindowLater();
    };
    if (code == 0) {
        m_exchange.transferProfilePicture(QStringLiteral("S"), 0);
        m_exchange.transferProfilePicture(QStringLiteral("S"), 1);
        m_s.ts->loadUserValues();
        hide();
        done(OK);
        return;
    }
    if (code == 4) {
        static const QList<QPair<const char *, const char *>> labels = {
            {"name", "fProfil.labFirma"},   {"department", "fProfil.labCity"}, {"zipcode", "fProfil.labZip"},
            {"ico", "fProfil.labIco"},      {"phone1", "fProfil.labPhone1"},   {"phone2", "fProfil.labPhone2"},
            {"mobile", "fProfil.labMobil"}, {"fax", "fProfil.labFax"},         {"email", "fProfil.labMail"},
            {"login", "fProfil.zzz-LoginName"}, {"password", "fProfil.labLoginPass"},
        };
        QStringList lines;
        // The "blacklist" items, separated by "|", are shown as they come.
        for (const QString &item : m_s.client->answerValue(QStringLiteral("blacklist")).split(QLatin1Char('|')))
            if (!item.isEmpty())
                lines << fmt(QStringLiteral(" - %s"), item);
        const QString bad = m_s.client->answerValue(QStringLiteral("bad"));
        if (!bad.isEmpty()) {
            if (!lines.isEmpty())
                lines << QString();
            // Each "bad" item is matched to a field label; names not in the table are dropped.
            for (const QString &item : bad.split(QLatin1Char('|')))
                for (const auto &[name, key] : labels)
                    if (item == QLatin1String(name))
                        lines << fmt(QStringLiteral(" - %s - %s"), text(key), text("fProfil.zzz-NoUse"));
        }
        hide();
        message(text("mText.Pozor"),
                lines.isEmpty() ? text("fProfil.zzz-ActivateError") : fmt(text("fProfil.zzz-SendError"), lines.join(u'|')),
                TfInfo::Warning);
    } else if (code == 98) {
        message(text("mText.Pozor"), QStringLiteral("nepovedl se prevod resultu"), TfInfo::Warning);
    } else if (code == 99) {
        message(text("mText.Pozor"), QStringLiteral("Lokální účet neexistuje!"), TfInfo::Warning);
    } else {
        message(text("mText.Pozor"), fmt(text("fProfil.zzz-SendRefused"), code), TfInfo::Warning);
    }
    hide();
}

// ---------------------------------------------------------------- events

bool TfProfil::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // A double-click on the picture opens the setup page only when appIsAdmin is "1"; the event
    // itself still goes on.
    if (watched == m_logImage && type == QEvent::MouseButtonDblClick) {
        if (m_s.ts->getSpec(QStringLiteral("appIsAdmin")) == QLatin1String("1"))
            showSetupPage();
        return false;
    }
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w)
        return QDialog::eventFilter(watched, event);
    const QString name = w->property("profilField").toString();
    // For firPSC, focus-in remembers the value and focus-out looks up a changed one.
    if (name == QLatin1String("firPSC")) {
        if (type == QEvent::FocusIn)
            m_zipEntered = fieldText(name);
        else if (type == QEvent::FocusOut)
            zipLeave();
    }
    // Only widgets with a keyword have their keys checked.
    if (type == QEvent::KeyPress && !name.isEmpty() && !fieldKeyword(name).isEmpty())
        return keyPress(w, static_cast<QKeyEvent *>(event));
    return QDialog::eventFilter(watched, event);
}

bool TfProfil::keyPress(QWidget *w, QKeyEvent *e)
{
    const QString name = w->property("profilField").toString();
    const QString keyword = fieldKeyword(name);
    auto *memo = qobject_cast<QPlainTextEdit *>(w);
    // Backspace always passes, even in fields with a rule.
    if (e->key() == Qt::Key_Backspace)
        return false;
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Shift+Enter in a memo adds a line while it has fewer than 4. Plain Enter, in any field,
        // moves to the next field.
        if (memo && (e->modifiers() & Qt::ShiftModifier)) {
            if (memo->blockCount() < kMemoLines)
                memo->insertPlainText(QStringLiteral("\n"));
            return true;
        }
        focusNextChild();
        return true;
    }
    // Shortcuts with Control, Alt or Meta pass unchecked.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString typed = e->text();
    if (typed.isEmpty() || !typed.at(0).isPrint())
        return false; // navigation, Delete, Tab ...
    QString current;
    int caret = 0;
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        current = edit->text();
        caret = edit->cursorPosition();
        // The selection is taken out first, because the typed key replaces it; the neighbours are
        // judged in what remains.
        if (edit->hasSelectedText()) {
            caret = edit->selectionStart();
            current.remove(caret, edit->selectedText().size());
        }
    } else if (memo) {
        QTextCursor c = memo->textCursor();
        current = memo->toPlainText();
        caret = c.selectionStart();
        current.remove(caret, c.selectionEnd() - c.selectionStart());
        const int max = fieldMaxLength(name);
        // A memo at its limit refuses every printable key; line edits rely on setMaxLength
        // instead.
        if (max > 0 && current.size() >= max)
            return true;
    }
    for (const QChar ch : typed) {
        if (!keyAccepted(keyword, current, caret, ch)) {
            // Only keywords with "*", the login fields, say why a key was refused.
            // m_keyMessageShown keeps a second box from opening while the first one is up.
            if (keyword.contains(QLatin1Char('*')) && !m_keyMessageShown) {
                m_keyMessageShown = true;
                message(text("mText.Pozor"), text("fProfil.zzz-KeyDenied"), TfInfo::Warning);
                m_keyMessageShown = false;
            }
            return true;
        }
    }
    return false;
}

void TfProfil::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The filter is made once and installed application-wide when the window is shown;
    // m_rightFilter keeps it from being installed twice.
    if (!m_rightFilter) {
        if (!m_rightButtons)
            m_rightButtons = new RightButtonFilter(this);
        qApp->installEventFilter(m_rightButtons);
        m_rightFilter = true;
    }
}

void TfProfil::hideEvent(QHideEvent *e)
{
    // Removed on hide, so the right button works again outside this window.
    if (m_rightFilter) {
        qApp->removeEventFilter(m_rightButtons);
        m_rightFilter = false;
    }
    QDialog::hideEvent(e);
}

// Only done() with OK, Abort or Ignore ends the window, through the page buttons.
void TfProfil::closeEvent(QCloseEvent *e)
{
    // Only OK, Abort and Ignore end the window (done()); the system's close is refused.
    e->ignore();
}
