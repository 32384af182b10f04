#pragma once
// Qt's own texts (the buttons and labels of the standard dialogs: file
// choosers, print preview, message boxes) in Czech, from the translations
// the system installs with Qt (Debian: qt6-translations-l10n).
class QTranslator;
class QObject;

namespace qttranslations {

// Installs Qt's Czech translation into the application; the translator is
// owned by owner. Null when the translation files are not installed.
QTranslator *installCzech(QObject *owner);

} // namespace qttranslations
