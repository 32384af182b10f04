// The administrator's inspection window of the settings service.
#include "core/ts.h"

#include "core/app.h"
#include "core/td.h"
#include "platform/dialogs.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Passwords are never shown in clear in this window.
bool isSecretName(const QString &name)
{
    // Matching ignores letter case: any name containing "pass", or exactly "admincode", is treated
    // as secret.
    const QString n = name.toLower();
    return n.contains(QLatin1String("pass")) || n == QLatin1String("admincode");
}

QString shown(const QString &name, const QString &value)
{
    // An empty secret is shown as empty, so the window still shows whether a password is set.
    return isSecretName(name) && !value.isEmpty() ? QStringLiteral("******") : value;
}

QTableWidget *makeTable(QWidget *parent, const QStringList &titles)
{
    // Cells are read-only, and a click selects the whole row. Edits go only through the
    // double-click handler.
    auto *t = new QTableWidget(parent);
    t->setColumnCount(int(titles.size()));
    t->setHorizontalHeaderLabels(titles);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->horizontalHeader()->setStretchLastSection(true);
    t->verticalHeader()->setDefaultSectionSize(20);
    return t;
}

void fillNameValues(QTableWidget *t, const NameValueList &list)
{
    // Column 0 holds the name and column 1 the value, masked by shown().
    t->setRowCount(list.size());
    for (int i = 0; i < list.size(); ++i) {
        t->setItem(i, 0, new QTableWidgetItem(list.nameAt(i)));
        t->setItem(i, 1, new QTableWidgetItem(shown(list.nameAt(i), list.valueAt(i))));
    }
}

} // namespace

void TS::showInspectionWindow(QWidget *parent)
{
    // The dialog lives on the stack, and all pages and widgets are its children, so they are
    // destroyed when this method returns.
    QDialog dlg(parent);
    dlg.setObjectName(QStringLiteral("fSettingsInspect"));
    dlg.setWindowTitle(QStringLiteral("Settings - speciální hodnoty"));
    dlg.resize(760, 520);
    auto *v = new QVBoxLayout(&dlg);
    auto *tabs = new QTabWidget(&dlg);
    v->addWidget(tabs);

    // Cached settings; a double click edits a value.
    auto *settings = makeTable(tabs, {QStringLiteral("sName"), QStringLiteral("sValue"), QStringLiteral("sSave")});
    // Every row is rebuilt from m_settings, so the table shows the cache after each edit.
    auto fillSettings = [this, settings] {
        settings->setRowCount(int(m_settings.size()));
        for (int i = 0; i < m_settings.size(); ++i) {
            const Setting &s = m_settings.at(i);
            settings->setItem(i, 0, new QTableWidgetItem(s.name));
            settings->setItem(i, 1, new QTableWidgetItem(shown(s.name, s.value)));
            settings->setItem(i, 2, new QTableWidgetItem(s.save));
        }
    };
    fillSettings();
    QObject::connect(settings, &QTableWidget::cellDoubleClicked, &dlg, [this, &dlg, fillSettings](int row, int) {
        // The row is checked against the cache before use.
        if (row < 0 || row >= m_settings.size())
            return;
        const QString name = m_settings.at(row).name;
        const bool secret = isSecretName(name);
        // A secret starts empty in the input box, so its clear value is never shown. Whatever is
        // entered replaces it in protected form.
        QString value = secret ? QString() : m_settings.at(row).value;
        if (Dialogs::instance().inputText(&dlg, QStringLiteral("Změna hodnoty"), name, value)) {
            // Only the cache changes here. The value reaches xSetup only when saveSettings runs
            // and the row's flag is 1 or 2.
            if (secret)
                setSecretSetting(name, value);
            else
                setSetting(name, value);
            fillSettings();
        }
    });
    tabs->addTab(settings, QStringLiteral("Settings"));

    auto *specials = makeTable(tabs, {QStringLiteral("Name"), QStringLiteral("Value")});
    // The Spec and User tabs are filled once when the window opens and are not refreshed while it
    // stays open.
    fillNameValues(specials, m_spec);
    tabs->addTab(specials, QStringLiteral("Spec"));

    auto *user = makeTable(tabs, {QStringLiteral("Name"), QStringLiteral("Value")});
    fillNameValues(user, m_user);
    tabs->addTab(user, QStringLiteral("User"));

    // Dictionary and the translator's dump of the windows' texts.
    auto *langPage = new QWidget(tabs);
    auto *lv = new QVBoxLayout(langPage);
    auto *lang = makeTable(langPage, {QStringLiteral("Key"), QStringLiteral("Text")});
    const QStringList keys = m_dict.keys();
    lang->setRowCount(int(keys.size()));
    for (int i = 0; i < keys.size(); ++i) {
        lang->setItem(i, 0, new QTableWidgetItem(keys.at(i)));
        // Line breaks become "|" so each text fits on one table row.
        lang->setItem(i, 1, new QTableWidgetItem(m_dict.getTextQuiet(keys.at(i)).replace('\n', '|')));
    }
    auto *dump = new QPlainTextEdit(langPage);
    dump->setReadOnly(true);
    auto *buttons = new QHBoxLayout;
    auto *dumpBtn = new QPushButton(QStringLiteral("Dump"), langPage);
    auto *saveBtn = new QPushButton(QStringLiteral("Save"), langPage);
    buttons->addWidget(dumpBtn);
    buttons->addWidget(saveBtn);
    buttons->addStretch(1);
    lv->addWidget(lang, 2);
    lv->addLayout(buttons);
    lv->addWidget(dump, 1);
    QObject::connect(dumpBtn, &QPushButton::clicked, &dlg, [this, dump] { dump->setPlainText(m_dict.dumpWindowTexts().join('\n')); });
    QObject::connect(saveBtn, &QPushButton::clicked, &dlg, [this, dump] {
        if (dump->toPlainText().isEmpty())
            dump->setPlainText(m_dict.dumpWindowTexts().join('\n'));
        // appAdr is joined to the file name as it stands, so it must end with a path separator.
        const QString path = getSpec(QStringLiteral("appAdr")) + QStringLiteral("lang.txt");
        // The path is shown before the file is written.
        Dialogs::instance().systemMessage(QStringLiteral("lang.txt"), path);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            f.write(dump->toPlainText().toUtf8());
    });
    tabs->addTab(langPage, QStringLiteral("Lang"));

    // Any data source of the data module by name.
    auto *dataPage = new QWidget(tabs);
    auto *dv = new QVBoxLayout(dataPage);
    auto *source = new QComboBox(dataPage);
    source->addItems({QStringLiteral("srcCar"), QStringLiteral("srcCis"), QStringLiteral("srcrMod"),
                      QStringLiteral("srcSet"), QStringLiteral("srcSQL"), QStringLiteral("srcUpd")});
    auto *grid = makeTable(dataPage, {});
    dv->addWidget(source);
    dv->addWidget(grid, 1);
    auto showSource = [grid](const QString &src) {
        TD *td = app().td;
        if (!td)
            return;
        // The "src" prefix is cut off, so "srcCis" asks the data module for the query named "Cis".
        const TQuery &q = td->query(src.mid(3));
        grid->clear();
        grid->setColumnCount(q.fieldCount());
        grid->setHorizontalHeaderLabels(q.fieldNames());
        grid->setRowCount(q.recordCount());
        for (int r = 0; r < q.recordCount(); ++r)
            for (int c = 0; c < q.fieldCount(); ++c)
                grid->setItem(r, c, new QTableWidgetItem(shown(q.fieldNames().at(c), q.rowValues(r).at(c).toString())));
    };
    QObject::connect(source, &QComboBox::currentTextChanged, &dlg, showSource);
    // The grid is filled once for the first entry, because setting up the combo box emitted no
    // change through this connection.
    showSource(source->currentText());
    tabs->addTab(dataPage, QStringLiteral("Data"));

    Dialogs::instance().exec(&dlg, {QStringLiteral("inspect"), dlg.objectName(), dlg.windowTitle(), QString(), 0});
}
