#pragma once
// The settings service: special values (memory only), cached settings (the
// xSetup table, written back at close), direct settings (single xSetup rows),
// the dealer's user values (tUser row with sMain = 1), the window placement,
// date helpers, the advertising-target values, file helpers, and the
// localisation dictionary.
#include "core/dictionary.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVector>

class QWidget;

// A name=value list whose names are looked up without regard to letter case.
class NameValueList
{
public:
    int indexOf(const QString &name) const;
    bool contains(const QString &name) const { return indexOf(name) >= 0; }
    QString value(const QString &name) const;
    int set(const QString &name, const QString &value); // adds when missing; returns the index
    int size() const { return int(m_items.size()); }
    const QString &nameAt(int i) const { return m_items.at(i).first; }
    const QString &valueAt(int i) const { return m_items.at(i).second; }
    void setValueAt(int i, const QString &value) { m_items[i].second = value; }
    void clear();

private:
    QVector<QPair<QString, QString>> m_items;
    QHash<QString, int> m_index;
};

class TS : public QObject
{
    Q_OBJECT
public:
    explicit TS(QObject *parent = nullptr);

    // Special values.
    QString getSpec(const QString &name) const;
    int getSpecInt(const QString &name) const;
    void setSpec(const QString &name, const QString &text);
    void clearSpecPrefix(const QString &prefix, const QString &text = {});
    const NameValueList &specials() const { return m_spec; }

    // Cached settings.
    struct Setting { QString name; QString value; QString save; };
    int loadSettings();
    QString getSetting(const QString &name) const;
    int getSettingInt(const QString &name) const;
    int setSetting(const QString &name, const QString &text);
    bool hasSetting(const QString &name) const;
    void addSetting(const QString &name, const QString &value, const QString &saveFlag);
    void saveSettings();
    const QVector<Setting> &settings() const { return m_settings; }

    // Direct settings.
    QString readSettingDirect(const QString &name);
    int writeSettingDirect(const QString &name, const QString &value, const QString &saveFlag = QStringLiteral("0"));

    // Passwords stored in settings and user values (protected form on disk).
    QString getSecretSetting(const QString &name) const;
    int setSecretSetting(const QString &name, const QString &clear);

    // User values (the dealer's own tUser row).
    int loadUserValues();
    QString getUserValue(const QString &name) const;
    int setUserValue(const QString &name, const QString &text);
    const NameValueList &userValues() const { return m_user; }

    // Window placement of the main window: mode 1 restore, mode 2 store.
    void windowPlacement(QWidget *window, int mode);
    bool placementRunning() const { return m_placementRunning; }

    // Dates.
    QString formatSqlDateTime(const QDateTime &moment) const;
    QString sqlNow() const;
    QString sqlDateFromText(const QString &text) const;

    // Advertising target.
    void selectCarAdTarget(const QString &magazineId, const QString &deadlineId, const QString &moduleId = {});
    void selectPartAdTarget(const QString &magazineId, const QString &deadlineId);
    void drawAdTargetCaption();

    // File helpers.
    static void deleteFilesByMask(const QString &folder, const QString &mask);
    static void deleteFolder(const QString &folder);

    // Dictionary.
    Dictionary &dictionary() { return m_dict; }
    QString getText(const QString &key) const { return m_dict.getText(key); }
    QString getTextQuiet(const QString &key) const { return m_dict.getTextQuiet(key); }
    void setText(const QString &key, const QString &text) { m_dict.setText(key, text); }

    // The inspection window of the administrator.
    void showInspectionWindow(QWidget *parent = nullptr);

private:
    void messageUnknown(const QString &name, const QString &suffix) const;
    int settingIndex(const QString &name) const;

    NameValueList m_spec;
    QVector<Setting> m_settings;
    QHash<QString, int> m_settingIndex;
    NameValueList m_user;
    Dictionary m_dict;
    bool m_placementRunning = false;
};

// Converts a date format of the program's settings ("yyyy-mm-dd hh:nn:ss") to Qt's.
QString qtDateFormat(const QString &format);
