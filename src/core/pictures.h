#pragma once
// Pictures loaded from the resource archives at start, by name.
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QString>

class Pictures
{
public:
    static Pictures &instance();
    QPixmap get(const QString &name) const { return m_pictures.value(name); }
    bool contains(const QString &name) const { return m_pictures.contains(name); }
    void set(const QString &name, const QPixmap &picture) { m_pictures.insert(name, picture); }
    // The sixteen 15x15 magazine logos cut from LOGO_MAGS.
    const QList<QPixmap> &magazineLogos() const { return m_magazineLogos; }
    void setMagazineLogos(const QList<QPixmap> &logos) { m_magazineLogos = logos; }
    void clear() { m_pictures.clear(); m_magazineLogos.clear(); }

private:
    QHash<QString, QPixmap> m_pictures;
    QList<QPixmap> m_magazineLogos;
};

// A picture whose fuchsia pixels are transparent.
QPixmap fuchsiaTransparent(const QImage &image);
