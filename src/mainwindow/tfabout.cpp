/*
 * Builds a modal about dialog with a logo label, a plain-text about label, a version label and a
 * default OK button that ends it with result 1. The constructor lays these out and registers the
 * window with the TS dictionary, so the '#' captions marked with the tr property are translated.
 * showAbout fills the about text from the dictionary, turning each '|' into a line break, adds the
 * version line, fits the window to its contents and runs it through Dialogs.
 */
#include "mainwindow/tfabout.h"

#include "core/app.h"
#include "core/textformat.h"
#include "core/ts.h"
#include "platform/dialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfAbout::TfAbout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fAbout"));
    // Only the title hint is kept, so the frame offers no close button and OK is the way out.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setModal(true);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(16, 16, 16, 12);
    m_logo = new QLabel(this);
    m_logo->setObjectName(QStringLiteral("imgLogo"));
    m_logo->setAlignment(Qt::AlignCenter);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("labAbout"));
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setMinimumWidth(340);
    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("labVersion"));
    m_version->setAlignment(Qt::AlignCenter);
    auto *ok = new QPushButton(QStringLiteral("#OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setProperty("tr", true);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    v->addWidget(m_logo);
    v->addWidget(m_text);
    v->addWidget(m_version);
    v->addWidget(ok, 0, Qt::AlignCenter);
    if (TS *ts = app().ts)
        ts->dictionary().registerWindow(QStringLiteral("fAbout"), this);
}

void TfAbout::setLogo(const QPixmap &logo)
{
    m_logo->setPixmap(logo);
}

QString TfAbout::versionLine() const
{
    // TS is not tested for null here, unlike in the constructor, so it must already exist.
    TS *ts = app().ts;
    return fmt(QStringLiteral("v %s.%s - %s - %s"), ts->getSetting(QStringLiteral("appVersion")),
               ts->getSetting(QStringLiteral("appVersionSub")), ts->getSetting(QStringLiteral("appUpdateNum")),
               ts->getSpec(QStringLiteral("appID")));
}

void TfAbout::showAbout()
{
    TS *ts = app().ts;
    QString text = ts->getText(QStringLiteral("appMain.txtAbout"));
    text.replace('|', '\n');
    m_text->setText(text);
    m_version->setText(versionLine());
    adjustSize();
    Dialogs::instance().exec(this, {QStringLiteral("about"), objectName(), windowTitle(), text, 1});
}
