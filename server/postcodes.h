#pragma once
// The post-code table behind zipCities and the post-code check of a profile:
// towns of a post code with their districts and regions, loaded from a text
// file by "motrix-portal zip import FILE".
//
// The file is UTF-8, one town a line, fields separated by ";" (no quoting):
//   country;zipcode;cityID;city;districtID;district;region
// The first line is that header. country is a code such as CZ or SK, zipcode
// its digits (a blank inside, "110 00", is dropped). Blank lines are skipped.
// No field may hold ";", "|" or a control character.
#include "portalstore.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace portal::postcodes {

// The country as the table keys it: "CZ" also for "Česká republika", "ČR",
// "Czech Republic" (likewise "SK"), any other text in upper case.
QString countryKey(const QString &country);
// The post code's digits; empty when it holds anything but digits and blanks.
QString zipKey(const QString &zipcode);

// Reads the file's text; false with every bad line named (by its number)
// in errors, and lines left empty then.
bool parse(const QByteArray &data, QList<PostCode> *lines, QStringList *errors);
// Parses and stores the file in one unit of work: the countries it names get
// its lines instead of theirs. Nothing is written when a line is bad.
bool importFile(PortalStore &store, const QString &file, int *imported, QStringList *errors);

} // namespace portal::postcodes
