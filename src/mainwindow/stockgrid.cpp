/*
 * Shows a stock list of cars or parts as a read-only table backed by a TQuery dataset. StockModel
 * turns each configured column into a drawing rule once, reads cell values by field name through a
 * cached field index, and formats their text. StockDelegate paints each cell according to that
 * rule, using pictures from the resource store or pictures drawn here. StockHeader paints
 * coloured, elided titles and reports right clicks, and StockGrid wires the three together, keeps
 * the dataset cursor on the current row, and turns clicks and keys into signals. Reopening the
 * dataset must be bracketed by beginReopen and endReopen so that the cached field indexes and date
 * flags are dropped.
 */
#include "mainwindow/stockgrid.h"

#include "core/app.h"
#include "core/pictures.h"
#include "core/td.h"
#include "core/tquery.h"
#include "core/ts.h"
#include "platform/czechnumber.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// Background of rows with an even index (0, 2, 4 and so on), as chosen by rowBackground; every
// other row is white.
const QColor kOddRow(0xFF, 0xFF, 0xC1);
// Fills of the state cell: kStateWeb for a row that has a wID and whose web state is not 2, and
// kStateChanged when that state is 2.
const QColor kStateWeb(0xD7, 0xF6, 0xA6);
const QColor kStateChanged(0xA6, 0xCA, 0xF0);
// Pen for the photo count when a row has no photos.
const QColor kFotoNone(0xAA, 0xAA, 0xAA);
// Horizontal inset of cell text from the cell edge, in pixels.
constexpr int kPad = 4;
// Pixels kept free at the right of a price cell for the currency text.
constexpr int kCurrencyWidth = 17;

bool isEditorial()
{
    // True only when a text store exists and its appMain.appType text is exactly 2; this decides
    // between editorial boxes and magazine logos in the state cell.
    return app().ts && app().ts->getTextQuiet(QStringLiteral("appMain.appType")) == QLatin1String("2");
}

int specInt(const char *name)
{
    // Gives 0 when there is no text store, and advertLogoIndex treats 0 as no position.
    return app().ts ? app().ts->getSpecInt(QString::fromLatin1(name)) : 0;
}

QString valueText(const QVariant &v)
{
    // A null value becomes an empty string rather than whatever toString would return.
    return v.isNull() ? QString() : v.toString();
}

// Stand-ins for grid pictures the resources do not carry.
QPixmap drawnPicture(const QString &name)
{
    // The name prefix picks the shape and size (a 13x13 check box, an 18x10 metallic mark, or
    // otherwise a 16x14 camera), and the exact name picks the variant.
    const bool check = name.startsWith(QLatin1String("imgCheck"));
    const bool met = name.startsWith(QLatin1String("imgMet"));
    const QSize size = check ? QSize(13, 13) : met ? QSize(18, 10) : QSize(16, 14);
    QPixmap pm(size);
    // The pixmap starts transparent so that only the drawn shape covers the cell background.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (check) {
        p.setPen(QColor(0x70, 0x70, 0x70));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(0.5, 0.5, 12, 12));
        // Only imgCheck1 gets the tick; any other imgCheck name is an empty box.
        if (name == QLatin1String("imgCheck1")) {
            QPen pen(QColor(0x1F, 0x4E, 0x8C), 2);
            p.setPen(pen);
            p.drawPolyline(QPolygonF({QPointF(3, 6.5), QPointF(5.5, 9.5), QPointF(10, 3.5)}));
        }
    } else if (met) {
        // imgMet1 is drawn white and every other imgMet name black, and the gradient fades to
        // transparent at both ends.
        const QColor c = name == QLatin1String("imgMet1") ? Qt::white : Qt::black;
        QLinearGradient g(0, 0, 18, 10);
        g.setColorAt(0, QColor(255, 255, 255, 0));
        g.setColorAt(0.5, QColor(c.red(), c.green(), c.blue(), 160));
        g.setColorAt(1, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QRectF(0, 0, 18, 10));
        p.setPen(c);
        QFont f = p.font();
        f.setPixelSize(8);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(0, 0, 18, 10), Qt::AlignCenter, QStringLiteral("M"));
    } else {
        // imgFoto1 gets its own body colour; every other camera name gets the same colour as
        // kFotoNone.
        const QColor body = name == QLatin1String("imgFoto1") ? QColor(0x1F, 0x4E, 0x8C) : QColor(0xAA, 0xAA, 0xAA);
        p.setPen(Qt::NoPen);
        p.setBrush(body);
        p.drawRoundedRect(QRectF(1, 4, 14, 9), 1.5, 1.5);
        p.drawRect(QRectF(5, 2, 5, 3));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(8, 8.5), 2.6, 2.6);
    }
    return pm;
}

// How a column is drawn, decided once per column from its field.
enum class Rule { Other, Color, Vin, Sign, SignMod, KM, Power, Price, LeasMon, PartMake, PState, Select, State, Foto };

// The field is matched case-insensitively, and unknown fields get Rule::Other; cmSignName is a
// make-and-model rule only in the part list.
Rule ruleOf(const QString &list, const QString &field)
{
    // Several price-like fields share Rule::Price, and both photo fields share Rule::Foto.
    static const QHash<QString, Rule> rules = {
        {QStringLiteral("ccolor"), Rule::Color},       {QStringLiteral("cvin"), Rule::Vin},
        {QStringLiteral("csign"), Rule::Sign},         {QStringLiteral("csignmod"), Rule::SignMod},
        {QStringLiteral("ckm"), Rule::KM},             {QStringLiteral("cpower"), Rule::Power},
        {QStringLiteral("cprice"), Rule::Price},       {QStringLiteral("cleasako"), Rule::Price},
        {QStringLiteral("cleasann"), Rule::Price},     {QStringLiteral("pprice"), Rule::Price},
        {QStringLiteral("cleasmon"), Rule::LeasMon},   {QStringLiteral("pstate"), Rule::PState},
        {QStringLiteral("sselect"), Rule::Select},     {QStringLiteral("sstate"), Rule::State},
        {QStringLiteral("cfoto"), Rule::Foto},         {QStringLiteral("pfoto"), Rule::Foto},
    };
    const QString f = field.toLower();
    if (f == QLatin1String("cmsignname"))
        return list == QLatin1String("part") ? Rule::PartMake : Rule::Other;
    return rules.value(f, Rule::Other);
}

} // namespace

// ---- pure cell rules ----

QColor cellColorValue(const QString &value)
{
    // The value is trimmed and upper-cased, so " ff0000 " parses as FF0000.
    QString v = value.trimmed().toUpper();
    if (v.isEmpty())
        v = QStringLiteral("FFFFFF");
    // FFFFFE is replaced by FFFFE1 before parsing, so the two values are shown as different
    // colours.
    if (v == QLatin1String("FFFFFE"))
        v = QStringLiteral("FFFFE1");
    bool ok = false;
    const uint rgb = v.toUInt(&ok, 16);
    // A parse failure and a length other than six both give white; FFF parses, but it has three
    // digits, so it is white too.
    if (!ok || v.size() != 6)
        return Qt::white;
    // Alpha is forced opaque: 00FF00 becomes the RGBA value 0xFF00FF00.
    return QColor(QRgb(0xFF000000u | rgb));
}

QString metallicMarkName(const QString &color, const QString &colorMet)
{
    // Only an exact 1 after trimming marks a metallic colour; anything else gives no mark.
    if (colorMet.trimmed() != QLatin1String("1"))
        return {};
    // Colour 000000 gets imgMet1, which is drawn white, and every other colour gets imgMet0, which
    // is drawn black.
    return color.trimmed() == QLatin1String("000000") ? QStringLiteral("imgMet1") : QStringLiteral("imgMet0");
}

QString vinLengthText(const QString &vin)
{
    if (vin.isEmpty())
        return {};
    // The length is zero-padded to two digits: a 17-character VIN gives 17 and a 9-character one
    // gives 09, while lengths over 99 keep all their digits.
    return QStringLiteral("%1").arg(vin.size(), 2, 10, QLatin1Char('0'));
}

QColor stateCellColor(const QString &wid, const QString &wState, const QColor &gridColor)
{
    // A blank web id after trimming keeps the grid colour, whatever the state is.
    if (wid.trimmed().isEmpty())
        return gridColor;
    return wState.trimmed() == QLatin1String("2") ? kStateChanged : kStateWeb;
}

int advertLogoIndex(const QString &flags, int pos)
{
    // pos is 1-based into flags; a position out of range, or a character there other than 1, gives
    // -1.
    if (pos < 1 || flags.size() < pos || flags.at(pos - 1) != QLatin1Char('1'))
        return -1;
    // Position 1 maps to logo 0 and any other position maps to itself: flags 0110 with pos 3 yield
    // 3, and with pos 1 they yield -1.
    return pos == 1 ? 0 : pos;
}

bool editorialPrintBox(const QString &flags)
{
    // Any first flag character other than 0 shows the print box; empty flags never do.
    return !flags.isEmpty() && flags.at(0) != QLatin1Char('0');
}

bool editorialWebBox(const QString &flags)
{
    // The fifteenth character (index 14) drives the web box; flags shorter than 15 characters
    // never show it.
    return flags.size() >= 15 && flags.at(14) != QLatin1Char('0');
}

QString dateCellText(const QVariant &value)
{
    if (value.isNull())
        return {};
    QDateTime d;
    // Typed date-times are used as they are, and a plain date is promoted to the start of its day.
    if (value.metaType().id() == QMetaType::QDateTime)
        d = value.toDateTime();
    else if (value.metaType().id() == QMetaType::QDate)
        d = value.toDate().startOfDay();
    else {
        const QString s = value.toString().trimmed();
        // Strings are tried against these formats in order and the first that parses wins; when
        // none matches, d stays invalid and the cell is empty.
        for (const char *f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd", "dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy"}) {
            d = QDateTime::fromString(s, QLatin1String(f));
            if (d.isValid())
                break;
        }
    }
    // Day 0 of the stored dates is 30.12.1899; nothing at or before it is a date.
    if (!d.isValid() || d.date() <= QDate(1899, 12, 30))
        return {};
    // Output is always day.month.year, and any time part is dropped.
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

QString priceCellText(const QVariant &value)
{
    return czech::wholeShown(valueText(value));
}

// Number columns drawn the Czech way (grouped thousands, decimal comma)
// besides those with a rule of their own.
bool isNumberColumn(const QString &field)
{
    static const QStringList numbers = {QStringLiteral("cCons"), QStringLiteral("cCapacity"), QStringLiteral("cPriceOld"),
                                        QStringLiteral("cOperation"), QStringLiteral("cLeasBase"), QStringLiteral("pPriceOld")};
    // The match ignores case, so CCONS counts as cCons.
    return numbers.contains(field, Qt::CaseInsensitive);
}

QColor rowBackground(int row)
{
    // Colours alternate by row parity: row 0 gets kOddRow, row 1 white, row 2 kOddRow.
    return row % 2 == 0 ? kOddRow : QColor(Qt::white);
}

QPixmap gridPicture(const QString &name)
{
    // A picture in the resource store always wins over a drawn one.
    const Pictures &store = Pictures::instance();
    if (store.contains(name))
        return store.get(name);
    // Each drawn picture is made once per name and kept for the life of the process; names
    // matching no prefix fall to the camera branch of drawnPicture.
    static QHash<QString, QPixmap> drawn;
    auto it = drawn.find(name);
    if (it == drawn.end())
        it = drawn.insert(name, drawnPicture(name));
    return *it;
}

// ---- model ----

StockModel::StockModel(const QString &list, QObject *parent) : QAbstractTableModel(parent), m_list(list) {}

void StockModel::setDataset(TQuery *dataset)
{
    // A reset makes views drop every row, and field indexes cached for the old dataset no longer
    // apply.
    beginResetModel();
    m_dataset = dataset;
    m_fieldCache.clear();
    endResetModel();
}

void StockModel::setColumns(const QVector<StockColumn> &columns)
{
    beginResetModel();
    m_columns = columns;
    // m_rules runs parallel to m_columns, with one rule per column computed here, so paint and
    // cellText only look a rule up by column index.
    m_rules.clear();
    for (const StockColumn &c : m_columns)
        m_rules.append(int(ruleOf(m_list, c.field)));
    m_fieldCache.clear();
    m_dateColumns.clear();
    endResetModel();
}

void StockModel::beginReopen()
{
    // Starts a model reset that stays open until endReopen; the two calls must be paired.
    beginResetModel();
}

void StockModel::rowChanged(int row)
{
    // Rows out of range and an empty column set are ignored; otherwise the whole row is repainted.
    if (row >= 0 && row < rowCount() && columnCount() > 0)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void StockModel::endReopen()
{
    // A reopened dataset may place fields at other indexes, so cached indexes and date flags are
    // dropped before the reset ends.
    m_fieldCache.clear();
    m_dateColumns.clear();
    endResetModel();
}

void StockModel::setTitleColors(const QColor &base, const QColor &accent, int accentColumn)
{
    m_base = base;
    m_accent = accent;
    m_accentColumn = accentColumn;
    // Repaints all titles; with no columns there is nothing to signal.
    if (!m_columns.isEmpty())
        emit headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
}

QColor StockModel::titleColor(int logical) const
{
    // Only the column at m_accentColumn takes the accent colour; every other column takes the base
    // colour.
    return logical == m_accentColumn ? m_accent : m_base;
}

int StockModel::fieldIndex(const QString &field) const
{
    // A missing or closed dataset gives -1 and caches nothing, so the lookup is retried once the
    // dataset is open.
    if (!m_dataset || !m_dataset->isOpen())
        return -1;
    auto it = m_fieldCache.constFind(field);
    if (it != m_fieldCache.constEnd())
        return *it;
    // Misses (-1) are cached too, so a field absent from the dataset is not looked up again until
    // the cache is cleared.
    const int i = m_dataset->fieldIndex(field);
    m_fieldCache.insert(field, i);
    return i;
}

QVariant StockModel::rowValue(int row, const QString &field) const
{
    const int i = fieldIndex(field);
    // fieldIndex returns -1 unless the dataset exists and is open, so m_dataset is known to be
    // usable before recordCount is called.
    if (i < 0 || row < 0 || row >= m_dataset->recordCount())
        return {};
    return m_dataset->rowValues(row).at(i);
}

QString StockModel::rowText(int row, const QString &field) const
{
    return valueText(rowValue(row, field));
}

bool StockModel::isDateColumn(int logical) const
{
    // The flags are rebuilt lazily whenever their count differs from the column count, which is
    // the case after setColumns or endReopen clears them.
    if (m_dateColumns.size() != m_columns.size()) {
        m_dateColumns.fill(false, m_columns.size());
        for (int c = 0; c < m_columns.size(); ++c) {
            const int i = fieldIndex(m_columns.at(c).field);
            // A column counts as a date column only if its field exists and columnKind reports D
            // for its type.
            m_dateColumns[c] = i >= 0 && columnKind(m_dataset->fieldType(i)) == QLatin1Char('D');
        }
    }
    // value() returns false for a column out of range.
    return m_dateColumns.value(logical);
}

QString StockModel::cellText(int row, int logical) const
{
    if (logical < 0 || logical >= m_columns.size())
        return {};
    const QString &field = m_columns.at(logical).field;
    // Joins two fields with one space, reading the second field before the first; an empty field
    // still leaves the space, so A and an empty field give "A ".
    const auto joined = [&](const char *a, const char *b) {
        const QString second = rowText(row, QString::fromLatin1(b));
        return rowText(row, QString::fromLatin1(a)) + QLatin1Char(' ') + second;
    };
    // Columns with a rule of their own are formatted here. Color, Select and State give no text
    // because the delegate draws them, while Vin, Foto and Other fall through to the generic date,
    // number or plain text path.
    switch (Rule(m_rules.at(logical))) {
    case Rule::Color:
    case Rule::Select:
    case Rule::State:
        return {};
    case Rule::Sign:
        return rowText(row, QStringLiteral("cmSignName"));
    case Rule::SignMod:
        return joined("cSignMod", "cSignType");
    case Rule::KM:
        // The number goes through czech::shown, followed by a space and the unit taken from cKMT.
        return czech::shown(rowText(row, QStringLiteral("cKM"))) + QLatin1Char(' ') + rowText(row, QStringLiteral("cKMT"));
    case Rule::Power:
        return czech::shown(rowText(row, QStringLiteral("cPower"))) + QLatin1Char(' ') + rowText(row, QStringLiteral("cPowerT"));
    case Rule::PartMake:
        return joined("cmSignName", "pSignMod");
    case Rule::Price:
        return priceCellText(rowValue(row, field));
    case Rule::LeasMon:
        // A value of 36 shows as "36 x".
        return rowText(row, field) + QStringLiteral(" x");
    case Rule::PState: {
        const QString v = rowText(row, field);
        // The part state code is looked up as partState.<code>; without a text store the raw code
        // is shown.
        return app().ts ? app().ts->getTextQuiet(QStringLiteral("partState.") + v) : v;
    }
    case Rule::Vin:
    case Rule::Foto:
    case Rule::Other:
        break;
    }
    if (isDateColumn(logical))
        return dateCellText(rowValue(row, field));
    if (isNumberColumn(field))
        return czech::shown(rowText(row, field));
    return rowText(row, field);
}

int StockModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: child indexes and a missing or closed dataset give zero rows.
    if (parent.isValid() || !m_dataset || !m_dataset->isOpen())
        return 0;
    return m_dataset->recordCount();
}

int StockModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant StockModel::data(const QModelIndex &index, int role) const
{
    // A row beyond the current count returns nothing, which covers indexes left over after the
    // dataset shrinks.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cellText(index.row(), index.column());
    case Qt::TextAlignmentRole:
        // The column's horizontal alignment is combined with vertical centring.
        return int(m_columns.at(index.column()).align | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        return rowBackground(index.row());
    default:
        return {};
    }
}

QVariant StockModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_columns.at(section).title;
    case Qt::BackgroundRole:
        return titleColor(section);
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::ToolTipRole: // the whole title of a narrow column
        return m_columns.at(section).title;
    default:
        return {};
    }
}

// ---- delegate ----

StockDelegate::StockDelegate(StockModel *model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}

QSize StockDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(option);
    const int col = index.column();
    // An unknown column gets width 60; the height is always kRowHeight, whatever the font.
    const int w = col >= 0 && col < m_model->columns().size() ? m_model->columns().at(col).width : 60;
    return {w, StockGrid::kRowHeight};
}

void StockDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect r = option.rect;
    const int row = index.row();
    const int col = index.column();
    // The painter state saved here is restored on every path, including the early return.
    painter->save();
    // Cells out of range, for example during a reset, are painted plain white.
    if (row < 0 || row >= m_model->rowCount() || col < 0 || col >= m_model->columns().size()) {
        painter->fillRect(r, Qt::white);
        painter->restore();
        return;
    }
    const bool selected = option.state & QStyle::State_Selected;
    // The selection colour replaces the row background, and the highlighted text colour replaces
    // black.
    painter->fillRect(r, selected ? option.palette.highlight().color() : rowBackground(row));
    QColor textColor = selected ? option.palette.highlightedText().color() : QColor(Qt::black);
    painter->setPen(textColor);
    painter->setFont(option.font);
    // Clipping keeps text longer than the cell from spilling into its neighbours.
    painter->setClipRect(r);

    const StockColumn &column = m_model->columns().at(col);
    const QString &field = column.field;
    const int top = r.top() + 2;
    const QFontMetrics fm(painter->font());
    // Draws from x to the cell's right edge, top-aligned 2 px below the cell top; the width is
    // clamped at zero when x lies past the edge.
    const auto textAt = [&](int x, const QString &text) {
        painter->drawText(QRect(x, top, std::max(0, r.right() - x + 1), r.height() - 2), Qt::AlignLeft | Qt::AlignTop, text);
    };
    // Right-aligns the text by starting it at xEnd minus its advance in the current cell font.
    const auto textEndingAt = [&](int xEnd, const QString &text) {
        textAt(xEnd - fm.horizontalAdvance(text), text);
    };
    // The list chooses between car and part field names for the price currency, the web state and
    // the magazine flags.
    const bool cars = m_model->list() == QLatin1String("car");

    switch (Rule(m_model->rule(col))) {
    case Rule::Color: {
        const QString value = m_model->rowText(row, field);
        // The colour swatch is inset by 2 px at the sides and by 1 px at the top and bottom.
        painter->fillRect(QRect(QPoint(r.left() + 2, r.top() + 1), QPoint(r.right() - 2, r.bottom() - 1)), cellColorValue(value));
        const QString mark = metallicMarkName(value, m_model->rowText(row, QStringLiteral("cColorMet")));
        if (!mark.isEmpty())
            painter->drawPixmap(std::max(r.left() + r.width() / 2 - 9, r.left() + 3), r.top() + 3, gridPicture(mark));
        break;
    }
    case Rule::Vin: {
        const QString vin = m_model->rowText(row, field);
        if (vin.isEmpty())
            break;
        QFont small = option.font;
        // The length is drawn small and grey, then the pen is restored so that the VIN itself is
        // drawn in the normal colour, 15 px further right.
        small.setPointSize(7);
        painter->setFont(small);
        painter->setPen(QColor(0xC0, 0xC0, 0xC0));
        textAt(r.left() + kPad, vinLengthText(vin));
        painter->setPen(textColor);
        textAt(r.left() + kPad + 15, vin);
        painter->setFont(option.font);
        break;
    }
    case Rule::Price: {
        // With the right edge at x 199, the currency starts at 199-4-17=178 and the amount ends at
        // 175, so amounts line up on the right within the column.
        const int currencyX = r.right() - kPad - kCurrencyWidth;
        textEndingAt(currencyX - 3, m_model->cellText(row, col));
        textAt(currencyX, m_model->rowText(row, cars ? QStringLiteral("cPriceT") : QStringLiteral("pPriceT")));
        break;
    }
    case Rule::Select:
        painter->drawPixmap(r.left() + 3, r.top() + 1,
                            gridPicture(m_model->rowText(row, field).isEmpty() ? QStringLiteral("imgCheck0") : QStringLiteral("imgCheck1")));
        break;
    case Rule::State: {
        const QString state = m_model->rowText(row, cars ? QStringLiteral("wStateCar") : QStringLiteral("wStatePart"));
        // White is the fallback fill for a row without a web id.
        painter->fillRect(r.adjusted(1, 1, -1, -1), stateCellColor(m_model->rowText(row, QStringLiteral("wID")), state, Qt::white));
        const QString flags = m_model->rowText(row, cars ? QStringLiteral("cMagazine") : QStringLiteral("pMagazine"));
        if (isEditorial()) {
            QFont bold = option.font;
            bold.setBold(true);
            painter->setFont(bold);
            const auto box = [&](int x0, const QColor &c, const QString &letter) {
                // Each box spans 15 px (x0 to x0+14) at nearly full height, with its letter in
                // white 2 px inside; boxes at 1 and 16 sit side by side.
                painter->fillRect(QRect(QPoint(r.left() + x0, r.top() + 1), QPoint(r.left() + x0 + 14, r.bottom() - 1)), c);
                painter->setPen(Qt::white);
                textAt(r.left() + x0 + 2, letter);
            };
            if (editorialPrintBox(flags))
                box(1, Qt::red, QStringLiteral("Č"));
            if (editorialWebBox(flags))
                box(16, QColor(0x00, 0x80, 0x00), QStringLiteral("M"));
        } else {
            // The position comes from the inzPos or partInzPos spec value, and the index it yields
            // must also exist in the logo list, otherwise nothing is drawn.
            const int logo = advertLogoIndex(flags, specInt(cars ? "inzPos" : "partInzPos"));
            const QList<QPixmap> &logos = Pictures::instance().magazineLogos();
            if (logo >= 0 && logo < logos.size()) {
                const QPixmap &pm = logos.at(logo);
                // The logo is centred, but when it is wider than the cell it is kept 3 px from the
                // left edge.
                const int x = r.left() + qRound((r.width() - pm.width()) / 2.0);
                painter->drawPixmap(std::max(x, r.left() + 3), r.top(), pm);
            }
        }
        break;
    }
    case Rule::Foto: {
        const QString count = m_model->rowText(row, field);
        // An empty or 0 count means no photos: a grey pen for the count and the imgFoto2 picture.
        const bool none = count.isEmpty() || count == QLatin1String("0");
        if (none)
            painter->setPen(kFotoNone);
        painter->drawPixmap(r.left() + 1, r.top(), gridPicture(none ? QStringLiteral("imgFoto2") : QStringLiteral("imgFoto1")));
        // The count ends 34 px from the cell's left edge, next to the picture.
        textEndingAt(r.left() + 34, count);
        break;
    }
    default: {
        const QString text = m_model->cellText(row, col);
        const int w = fm.horizontalAdvance(text);
        // Alignment is worked out by hand from the column's align flags, and the final x is
        // clamped to the left pad, so text wider than the cell starts at the pad and is clipped on
        // the right.
        int x = r.left() + kPad;
        if (column.align & Qt::AlignRight)
            x = r.right() + 1 - w - kPad;
        else if (column.align & Qt::AlignHCenter)
            x = r.left() + r.width() / 2 - w / 2;
        textAt(std::max(x, r.left() + kPad), text);
        break;
    }
    }
    painter->restore();
}

// ---- title row ----

constexpr int kTitlePad = 2;

StockHeader::StockHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    // Sections can be moved, so visual order may differ from logical order, and the grid converts
    // clicked sections to visual positions.
    setSectionsMovable(true);
    setSectionsClickable(true);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setDefaultAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
    setMinimumSectionSize(8);
}

void StockHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    painter->save();
    const QVariant bg = model() ? model()->headerData(logicalIndex, Qt::Horizontal, Qt::BackgroundRole) : QVariant();
    // Uses the model's colour when the header data converts to QColor, otherwise the palette's
    // button colour.
    painter->fillRect(rect, bg.canConvert<QColor>() ? bg.value<QColor>() : palette().button().color());
    painter->setPen(palette().mid().color());
    // Right and bottom lines separate neighbouring titles from each other and from the rows.
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->setPen(Qt::black);
    painter->drawText(rect.adjusted(kTitlePad, 0, -kTitlePad, 0), Qt::AlignCenter, shownTitle(logicalIndex));
    painter->restore();
}

QString StockHeader::shownTitle(int logicalIndex) const
{
    const QString title = model() ? model()->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
    // Centred text wider than its section would lose both ends.
    return fontMetrics().elidedText(title, Qt::ElideRight, std::max(0, sectionSize(logicalIndex) - 2 * kTitlePad));
}

void StockHeader::mousePressEvent(QMouseEvent *e)
{
    // A right press is consumed here, so it neither clicks nor drags a section; the grid relays
    // the signal as titleRightClicked.
    if (e->button() == Qt::RightButton) {
        e->accept();
        emit rightClicked();
        return;
    }
    QHeaderView::mousePressEvent(e);
}

// ---- grid ----

StockGrid::StockGrid(const QString &list, QWidget *parent)
    : QTableView(parent), m_model(new StockModel(list, this)), m_header(new StockHeader(this))
{
    setObjectName(list == QLatin1String("car") ? QStringLiteral("inGrid") : QStringLiteral("partGrid"));
    setHorizontalHeader(m_header);
    setModel(m_model);
    // The delegate shares the model to read columns, rules and row values.
    setItemDelegate(new StockDelegate(m_model, this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false); // Tab leaves the list; the arrows move in it
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The vertical header stays hidden but still fixes every row at kRowHeight, which matches the
    // title row and the delegate's size hint.
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(8);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_header->setFixedHeight(kRowHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::white);
    setPalette(pal);

    // Changes of the current row drive the dataset cursor through onCurrentRowChanged.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, &StockGrid::onCurrentRowChanged);
    // Because sections can be moved, the clicked logical section is translated to its visual
    // position before titleClicked is emitted.
    connect(m_header, &QHeaderView::sectionClicked, this, [this](int logical) { emit titleClicked(m_header->visualIndex(logical)); });
    connect(m_header, &StockHeader::rightClicked, this, &StockGrid::titleRightClicked);
}

QString StockGrid::fieldAt(int column) const
{
    const auto &cols = m_model->columns();
    // A column out of range gives an empty field name.
    return column >= 0 && column < cols.size() ? cols.at(column).field : QString();
}

int StockGrid::columnOf(const QString &field) const
{
    const auto &cols = m_model->columns();
    // The first column whose field matches, ignoring case, wins; no match gives -1.
    for (int i = 0; i < cols.size(); ++i)
        if (cols.at(i).field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void StockGrid::setCurrentRow(int row)
{
    // m_syncing is set while the selection changes here, so onCurrentRowChanged does not seek the
    // dataset in response to this move.
    m_syncing = true;
    if (row < 0 || row >= m_model->rowCount()) {
        selectionModel()->clear();
    } else {
        // The current index goes to the first visible section in visual order, so scrollTo does
        // not pull a hidden column into view; column 0 is used if every section is hidden.
        int col = 0;
        for (int v = 0; v < m_header->count(); ++v) {
            const int logical = m_header->logicalIndex(v);
            if (!m_header->isSectionHidden(logical)) {
                col = logical;
                break;
            }
        }
        const QModelIndex idx = m_model->index(row, col);
        selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(idx);
    }
    m_syncing = false;
}

int StockGrid::currentRow() const
{
    const QModelIndex idx = currentIndex();
    // Gives -1 when there is no current index.
    return idx.isValid() ? idx.row() : -1;
}

void StockGrid::onCurrentRowChanged(const QModelIndex &current, const QModelIndex &previous)
{
    Q_UNUSED(previous);
    TQuery *q = m_model->dataset();
    // Changes made by setCurrentRow, invalid indexes and a closed dataset are ignored.
    if (m_syncing || !q || !current.isValid() || !q->isOpen())
        return;
    // The dataset seeks only when its cursor is on a different row.
    if (q->row() != current.row())
        q->seek(current.row());
}

void StockGrid::mousePressEvent(QMouseEvent *e)
{
    // The press is remembered so the release can tell a click from a press on one cell and a
    // release on another; the persistent index turns invalid if the model resets in between.
    m_pressed = indexAt(e->position().toPoint());
    m_pressedButton = e->button();
    QTableView::mousePressEvent(e);
}

void StockGrid::mouseReleaseEvent(QMouseEvent *e)
{
    const QModelIndex idx = indexAt(e->position().toPoint());
    // A click counts only with a valid index, the same cell and the same button as the press.
    const bool same = idx.isValid() && idx == QModelIndex(m_pressed) && e->button() == m_pressedButton;
    m_pressed = QPersistentModelIndex();
    m_pressedButton = Qt::NoButton;
    // The base handler runs before any signal, so the selection is already updated when handlers
    // see it.
    QTableView::mouseReleaseEvent(e);
    if (!same)
        return;
    if (e->button() == Qt::LeftButton) {
        const QString field = fieldAt(idx.column());
        if (field.compare(QLatin1String("sSelect"), Qt::CaseInsensitive) == 0)
            emit selectCellClicked(idx.row());
        else if (field.compare(QLatin1String("sState"), Qt::CaseInsensitive) == 0)
            emit stateCellClicked(idx.row());
    } else if (e->button() == Qt::RightButton && list() == QLatin1String("car")) {
        // The row context menu exists only in the car list and is placed at the global cursor
        // position.
        emit rowContextMenu(idx.row(), e->globalPosition().toPoint());
    }
}

void StockGrid::mouseDoubleClickEvent(QMouseEvent *e)
{
    const QModelIndex idx = indexAt(e->position().toPoint());
    // Recording the double click as a press makes the release that follows it count as a click on
    // the same cell.
    m_pressed = idx;
    m_pressedButton = e->button();
    QTableView::mouseDoubleClickEvent(e);
    // An empty list gives no double-click signal, and select and state cells are left out because
    // their clicks are handled on release.
    if (e->button() != Qt::LeftButton || !idx.isValid() || m_model->rowCount() == 0)
        return;
    const QString field = fieldAt(idx.column());
    if (field.compare(QLatin1String("sSelect"), Qt::CaseInsensitive) != 0 &&
        field.compare(QLatin1String("sState"), Qt::CaseInsensitive) != 0)
        emit recordDoubleClicked(idx.row());
}

void StockGrid::keyPressEvent(QKeyEvent *e)
{
    // The keypad modifier is ignored, so Enter on the number pad counts as plain.
    const bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // Space is taken with any modifiers.
    if (e->key() == Qt::Key_Space) {
        e->accept();
        emit spacePressed();
        return;
    }
    if (plain && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        e->accept();
        // Enter is accepted even with no rows, so the view never handles it, but the signal is
        // emitted only when rows exist.
        if (m_model->rowCount() > 0)
            emit enterPressed();
        return;
    }
    if (plain && e->key() == Qt::Key_Delete) {
        e->accept();
        if (m_model->rowCount() > 0)
            emit deletePressed();
        return;
    }
    // Every other key, arrows included, gets the default table navigation.
    QTableView::keyPressEvent(e);
}
