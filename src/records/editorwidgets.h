#pragma once
// Small list helpers shared by the vehicle and the part editor.
#include "records/codebooklist.h"

#include <QApplication>
#include <QPainter>
#include <QStringList>
#include <QStyle>
#include <QStyledItemDelegate>

// Codebook list items drawn indented (10 pixels, else 2) when the item
// record's text at recordIndex is "1": models under their group heading,
// bodies of a group.
class IndentDelegate : public QStyledItemDelegate
{
public:
    IndentDelegate(int recordIndex, QObject *parent) : QStyledItemDelegate(parent), m_at(recordIndex) {}
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        const QStringList rec = index.data(kComboRecordRole).toStringList();
        opt.rect.adjust(rec.value(m_at) == QLatin1String("1") ? 10 : 2, 0, 0, 0);
        QStyledItemDelegate::paint(p, opt, index);
    }

private:
    int m_at;
};

// Colour list: a swatch of the value's colour (2 to 20 pixels from the left,
// one pixel inside the top and bottom), the name 24 pixels from the left.
// The item's background and selection are the style's; the name is drawn
// here only.
class ColorDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        opt.icon = QIcon();
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, p, widget);

        const QStringList rec = index.data(kComboRecordRole).toStringList();
        const QRect r = opt.rect;
        const QColor c(QLatin1Char('#') + rec.value(3));
        p->save();
        p->fillRect(QRect(r.left() + 2, r.top() + 1, 18, r.height() - 2), c.isValid() ? c : QColor(Qt::white));
        p->setPen(Qt::gray);
        p->drawRect(QRect(r.left() + 2, r.top() + 1, 18, r.height() - 3));
        p->setFont(opt.font);
        const bool selected = opt.state & QStyle::State_Selected;
        p->setPen(selected ? opt.palette.highlightedText().color() : opt.palette.text().color());
        const QRect textRect = r.adjusted(24, 0, -2, 0);
        p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                    opt.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
        p->restore();
    }
};
