#pragma once
// The codebooks of the import read once from the database for a whole
// import: the conversion table (system "B"), makes and models with a
// category, and the colour names.
#include "import/carmapper.h"

#include <QSqlDatabase>

class SqlImportLookups : public ImportLookups
{
public:
    // Reads the codebooks; a table that cannot be read leaves its look-ups empty.
    explicit SqlImportLookups(const QSqlDatabase &db);

    std::optional<Conversion> conversion(QChar kind, const QString &feedValue, const QString &category) const override;
    QString makeCode(const QString &upperName) const override;
    QVector<Model> models(const QString &makeCode, const QString &prefix) const override;
    std::optional<QString> colourName(const QString &code) const override;

private:
    struct Row {
        QString category;
        Conversion conversion;
    };
    QHash<QString, QVector<Row>> m_conversions; // kind + '\n' + key -> rows in table order
    QHash<QString, QString> m_makes;            // name in capitals -> make code
    QHash<QString, QVector<Model>> m_models;    // make code -> models, shortest names first
    QHash<QString, QString> m_colours;
};
