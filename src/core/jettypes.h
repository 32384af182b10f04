#pragma once
// Jet column types and literals of the upgrade files, translated for SQLite.
// Declared types stay meaningful ("TEXT(50)" stays "TEXT(50)", memo becomes
// "LONGTEXT"), because the record buffer derives field kinds and text widths
// from them.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// One Jet column definition ("TEXT(50)", "COUNTER", "LONG NOT NULL") as an
// SQLite column type. A counter becomes "INTEGER PRIMARY KEY AUTOINCREMENT";
// a trailing " NOT NULL" / " DEFAULT x" is kept; unknown types pass unchanged.
QString sqliteColumnType(const QString &jetDefinition);
// The same for ALTER TABLE ... ADD, where a counter can only be a plain integer.
QString sqliteAddColumnType(const QString &jetDefinition);
// True for COUNTER / AUTOINCREMENT (with or without seed arguments).
bool isJetCounter(const QString &jetDefinition);

// An identifier in double quotes (portable SQL), inner quotes doubled.
QString quoteIdentifier(const QString &name);

struct JetColumnDef {
    QString name;
    QString definition; // Jet type as written in the file
};

// CREATE TABLE for a new table. primaryKey (may be empty) gets the constraint
// "<column>_primaryKey". Only one counter per table becomes the row key; when
// the table also has a marked key column, that column is made UNIQUE (SQLite
// allows a single PRIMARY KEY).
QString createTableSql(const QString &table, const QVector<JetColumnDef> &columns, const QString &primaryKey);
// CREATE INDEX indexName ON table (column).
QString createIndexSql(const QString &indexName, const QString &table, const QString &column);

// Values of an insert data line: Jet literals separated by commas. "text" (or
// 'text') becomes a string without its quotes (a doubled quote inside stands
// for one); a bare number becomes a number; NULL or an empty item becomes null;
// TRUE/FALSE become 1/0; any other bare word is taken as text.
// ok is false for an unterminated quote.
QVariantList jetLiteralList(const QString &text, bool *ok = nullptr);
// Values of an update data line: split at commas and blanks; a double-quoted
// item may hold blanks and loses its quotes. Every item is text.
QStringList jetUpdateValues(const QString &text);
