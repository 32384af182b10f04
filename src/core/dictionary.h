#pragma once
// The localisation dictionary: keyed texts loaded from the scrambled
// "resLang*.dll" files, and the translation of marked controls (dynamic
// property "tr" = true) of the program's windows.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QPointer>
#include <functional>

class QWidget;

class Dictionary
{
public:
    // Missing keys: a system message box names the key, the text is empty.
    QString getText(const QString &key) const;
    QString getTextQuiet(const QString &key) const;
    bool contains(const QString &key) const;
    void setText(const QString &key, const QString &text);
    void clear() { m_values.clear(); }
    int size() const { return int(m_values.size()); }
    QStringList keys() const;

    // Parses unscrambled text ("key=value" lines, "|" = line break) into the dictionary.
    void parse(const QString &text);
    // Loads every "resLang*.dll" of the folder; 0 done, 99 when there is none.
    int loadLanguageFiles(const QString &folder);

    // Windows register themselves by name ("fMain", "fAbout" ...).
    void registerWindow(const QString &name, QWidget *window);
    QWidget *window(const QString &name) const;
    // Hooks run by translateAll after the windows (wizard texts, category buttons ...).
    void addTranslateHook(std::function<void()> hook) { m_hooks.push_back(std::move(hook)); }

    void translateWindow(QWidget *window, const QString &name, bool withCaption);
    void translateAll();
    // "---- name ----" and "name.control=text" lines of the translatable controls.
    QStringList dumpWindowTexts() const;

    // Keys asked for but missing (kept for the diagnostic window and tests).
    const QStringList &missingKeys() const { return m_missing; }

private:
    QHash<QString, QPair<QString, QString>> m_values; // lower-case key -> (key, value)
    QHash<QString, QPointer<QWidget>> m_windows;
    std::vector<std::function<void()>> m_hooks;
    mutable QStringList m_missing;
};
