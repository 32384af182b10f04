// The editor's colour list: a swatch and the name once, 24 pixels from the left.
#include "records/editorwidgets.h"

#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <gtest/gtest.h>

namespace {

constexpr QSize kItem(220, 20);

QImage blank()
{
    QImage img(kItem, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

// The item as the list draws it.
QImage drawnByTheList(QComboBox &list, const QModelIndex &index, bool selected)
{
    QImage img = blank();
    QPainter p(&img);
    QStyleOptionViewItem opt;
    opt.initFrom(&list);
    opt.widget = &list;
    opt.rect = QRect(QPoint(0, 0), kItem);
    opt.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
    opt.showDecorationSelected = true;
    list.itemDelegate()->paint(&p, opt, index);
    return img;
}

// Only the name, once, where it belongs.
QImage nameOnly(QComboBox &list, const QString &name, const QColor &pen)
{
    QImage img = blank();
    QPainter p(&img);
    p.setFont(list.font());
    p.setPen(pen);
    p.drawText(QRect(QPoint(0, 0), kItem).adjusted(24, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, name);
    return img;
}

// Columns from x on that differ between the two pictures.
int differingColumns(const QImage &a, const QImage &b, int from, int to)
{
    int n = 0;
    for (int x = from; x < to; ++x)
        for (int y = 0; y < a.height(); ++y)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++n;
                break;
            }
    return n;
}

TEST(ColorList, DrawsASwatchAndTheNameOnce)
{
    QComboBox list;
    auto *model = new QStandardItemModel(&list);
    const QString name = QStringLiteral("Modrá metalíza tmavá");
    auto *item = new QStandardItem(name);
    item->setData(QStringList{name, QStringLiteral("04"), {}, QStringLiteral("1030C0"), {}, {}, {}}, kComboRecordRole);
    model->appendRow(item);
    list.setModel(model);
    list.setItemDelegate(new ColorDelegate(&list));
    const QModelIndex index = model->index(0, 0);

    const QImage drawn = drawnByTheList(list, index, false);
    EXPECT_EQ(QColor(drawn.pixel(10, 10)), QColor(0x10, 0x30, 0xC0)) << "the swatch";
    // Right of the swatch the picture is the name drawn once at 24 pixels.
    EXPECT_EQ(differingColumns(drawn, nameOnly(list, name, list.palette().text().color()), 21, kItem.width()), 0);

    // Selected: the style's highlight behind the name, still drawn once.
    const QImage selected = drawnByTheList(list, index, true);
    const QColor highlight = list.palette().highlight().color();
    EXPECT_EQ(QColor(selected.pixel(22, 2)), highlight);
    int nameColumns = 0;
    for (int x = 21; x < kItem.width(); ++x)
        for (int y = 0; y < kItem.height(); ++y)
            if (QColor(selected.pixel(x, y)) != highlight) {
                ++nameColumns;
                break;
            }
    const QImage once = nameOnly(list, name, Qt::black);
    const int expected = differingColumns(once, blank(), 21, kItem.width());
    EXPECT_EQ(nameColumns, expected) << "the name covers as many columns as one drawing of it";
}

} // namespace
