#include "platform/placementstore.h"

#include <QSettings>

namespace {

// Every access opens the settings afresh; QSettings shares the file between
// objects and writes pending changes when one is destroyed.
struct LocalGroup {
    QSettings settings{QStringLiteral("Velmora"), QStringLiteral("Motrix")};
    LocalGroup() { settings.beginGroup(QStringLiteral("Local")); }
};

} // namespace

PlacementStore::PlacementStore()
{
    LocalGroup local;
    m_existed = !local.settings.childKeys().isEmpty() || !local.settings.childGroups().isEmpty();
}

std::optional<int> PlacementStore::value(const QString &name) const
{
    LocalGroup local;
    const QVariant v = local.settings.value(name);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    // Stored as text in the settings file: "12" is a number, "12.5" or "abc" is not.
    const int n = v.toString().trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

void PlacementStore::setValue(const QString &name, int value)
{
    LocalGroup local;
    local.settings.setValue(name, value);
}

void PlacementStore::sync()
{
    LocalGroup local;
    local.settings.sync();
}
