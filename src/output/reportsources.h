#pragma once
// The five data sources the report layouts read: dataCar (one record per
// vehicle of the print list query), dataUser (the vehicle's owner), textCar
// and textUser (fixed captions from the dictionary, "txt." + a value name)
// and dataProgram (logo, footer text, layout name, date, dealer).
#include "output/reportengine.h"

#include <QHash>
#include <QStringList>
#include <functional>

class TD;
class TS;
class TQuery;

class ReportSources : public report::ReportData
{
public:
    // Services the values come from. The equipment texts belong to the
    // main window's detail panel; the composition passes them in.
    struct Services {
        TS *ts = nullptr;
        TD *td = nullptr;
        std::function<QString(const QString &flags, const QString &table)> accessoryText;
        std::function<QString(const QString &flags, const QString &table, const QString &separator)> accessoryTextShort;
    };

    // list: the open print list query (vehicle joined with type, make, body,
    // fuel and owner); layoutName: repName.
    ReportSources(Services services, TQuery &list, const QString &layoutName);
    ~ReportSources() override;

    bool first(const QString &source) override;
    bool next(const QString &source) override;
    bool eof(const QString &source) const override;
    // Names beginning with "txt." give the dictionary text "reportTxt." + the
    // rest; "user", "car" and "rep" the dealer, vehicle and program values
    // (prefixes with their letter case). Unknown names give "".
    QString value(const QString &source, const QString &name) override;

    QString carValue(const QString &name);
    QString userValue(const QString &name);
    QString programValue(const QString &name);

    // The names each source declares to the layouts.
    static QStringList declaredNames(const QString &source);
    // A price as the reports show it: rounded to a whole number, the locale's
    // thousands separator, no decimals, a blank and the currency; "" without a price.
    static QString priceText(const QVariant &price, const QString &currency);
    // Ends the photo rows of the last vehicle (a new run reads them again).
    void closePhotos();

private:
    QString column(const QString &field) const;
    QString codebookName(const QString &table, const QString &nameField, const QString &keyField, const QString &key);
    const QStringList &photoIds();

    Services m_s;
    TQuery &m_list;
    QString m_layoutName;
    QString m_photoCar;    // the vehicle whose photos m_photos holds
    QStringList m_photoIds;
    bool m_photosRead = false;
    QHash<QString, QString> m_codebook; // "table|key" -> name
};
