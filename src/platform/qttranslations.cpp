/*
 * Loads Qt's qtbase catalogue for Czech from Qt's translations folder and installs it; on a failed
 * load the translator is deleted at once, so nothing is left under owner.
 */
#include "platform/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace qttranslations {

QTranslator *installCzech(QObject *owner)
{
    auto *translator = new QTranslator(owner);
    if (!translator->load(QLocale(QLocale::Czech, QLocale::CzechRepublic), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

} // namespace qttranslations
