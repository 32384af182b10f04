#pragma once
// Small list helpers shared by the vehicle and the part editor.
#include "records/codebooklist.h"

#include <QStringList>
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
