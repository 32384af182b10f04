#pragma once
// The stored window placement of the main window (QSettings, organisation
// "Velmora", application "Motrix", group "Local").
#include <QString>
#include <optional>

class PlacementStore
{
public:
    PlacementStore();
    // False when the group did not exist before this store was made.
    bool existed() const { return m_existed; }
    std::optional<int> value(const QString &name) const;
    void setValue(const QString &name, int value);
    void sync();

private:
    bool m_existed = false;
};
