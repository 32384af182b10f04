#pragma once
// Decoding of a vehicle identification number (ISO 3779) for the portal's
// VIN check page: the form, the check digit, the maker from the world
// manufacturer identifier and the model year.
#include <QString>

namespace vin {

struct Decoded {
    QString vin;            // upper case, blanks removed
    bool wellFormed = false; // 17 characters of A-Z and 0-9 without I, O and Q
    QString error;          // why it is not well formed
    QChar checkDigit;       // the digit that position 9 should hold
    bool checkDigitValid = false;
    QString wmi;            // world manufacturer identifier (positions 1-3)
    QString maker;          // empty when the identifier is not known
    QString region;         // the region of position 1
    int modelYear = 0;      // 0 when position 10 holds no year code
};

// The check digit of a well-formed VIN: '0'-'9' or 'X'.
QChar checkDigit(const QString &vin);
// The model year of a year code, the latest of its 30-year cycle that is not
// later than the year after referenceYear; 0 for a character that codes none.
int modelYear(QChar code, int referenceYear);
Decoded decode(const QString &text, int referenceYear);

} // namespace vin
