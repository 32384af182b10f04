/*
 * Turns the current record of a vehicle or part list into a list of draw items and shows them
 * beside the list with the record's main photo. DetailRecord copies the row's values, and
 * DetailLayout places rows, headings, prices and two-column lists at a moving y, shortening texts
 * to the width. DetailInfoSurface paints the finished list. DetailPanel listens for open and
 * scroll events of its dataset and clears the panel on each one. It restarts a one-shot timer, and
 * when the timer fires, draw lays out the current row and loads its small main photo.
 */
#include "mainwindow/detailpanel.h"

#include "core/app.h"
#include "core/td.h"
#include "core/ts.h"
#include "mainwindow/accessorytext.h"
#include "platform/czechnumber.h"
#include "platform/paths.h"
#include "records/photostore.h"

#include <QFileInfo>
#include <algorithm>
#include <QFontMetrics>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>


namespace {

// The grey of heading bands.
const QColor kBand(0xCF, 0xCF, 0xCF);
// The x where labels end and values begin in most rows.
constexpr int kValueX = 60;

// With no dictionary object every dictionary text is empty.
QString dict(const char *key)
{
    TS *ts = app().ts;
    return ts ? ts->getText(QString::fromLatin1(key)) : QString();
}

// Items of a list text split at sep, trimmed, empty ones left out.
QStringList listItems(const QString &text, QChar sep)
{
    QStringList out;
    // Example: "a, ,b" split at ',' gives "a" and "b"; the blank middle item is dropped.
    for (const QString &item : text.split(sep)) {
        const QString t = item.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

// The three dates of a record: entry, last edit, last upload.
void dateRows(DetailLayout &l, const DetailRecord &r)
{
    // Only the entry date always shows a value (the zero moment when missing). The other two rows
    // keep their label but leave the value empty.
    l.row(kValueX, dict("mShInfo.D-In"), detailDateText(r.value(QStringLiteral("sDateIn")), true));
    l.row(kValueX, dict("mShInfo.D-Edit"), detailDateText(r.value(QStringLiteral("sDateEdit")), false));
    l.row(kValueX, dict("mShInfo.D-Send"), detailDateText(r.value(QStringLiteral("sDateWeb")), false));
}

QDateTime momentOf(const QVariant &v)
{
    // A null value, or text matching none of the formats, gives an invalid moment.
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    const QString s = v.toString().trimmed();
    // The formats are tried in order and the first valid parse wins; a date-only text gives
    // midnight.
    for (const char *f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd", "dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy"}) {
        const QDateTime d = QDateTime::fromString(s, QLatin1String(f));
        if (d.isValid())
            return d;
    }
    return {};
}

} // namespace

// ---------------------------------------------------------------- record ---

DetailRecord DetailRecord::fromQuery(const TQuery &q)
{
    DetailRecord r;
    // A closed query, or one past its last row, gives an empty record.
    if (!q.isOpen() || q.eof())
        return r;
    const QStringList &names = q.fieldNames();
    for (int i = 0; i < names.size(); ++i) {
        const QString key = names.at(i).toLower();
        // The first column of a name wins because later equal names are skipped here; set, by
        // contrast, overwrites.
        if (!r.m_values.contains(key))
            r.m_values.insert(key, q.value(i));
    }
    return r;
}

void DetailRecord::set(const QString &field, const QVariant &value)
{
    m_values.insert(field.toLower(), value);
}

QString DetailRecord::text(const QString &field) const
{
    const QVariant v = value(field);
    // A null value reads as an empty string rather than the variant's own text.
    return v.isNull() ? QString() : v.toString();
}

QString detailDateText(const QVariant &value, bool always)
{
    QDateTime d = momentOf(value);
    // A zero date (the day count 0 of the old date type) counts as missing.
    const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    // Moments before the zero date are treated as missing as well.
    if (!d.isValid() || d <= zero) {
        if (!always)
            return {};
        d = zero;
    }
    return d.toString(QStringLiteral("dd.MM.yyyy  -  HH:mm"));
}

QColor detailColor(const QString &value)
{
    bool ok = false;
    // Example: "1A2B3C" gives red 0x1A, green 0x2B, blue 0x3C; "FFF" passes the hex parse but
    // fails the six-digit check and gives black.
    const uint rgb = value.trimmed().toUInt(&ok, 16);
    if (!ok || value.trimmed().size() != 6)
        return Qt::black;
    return QColor::fromRgb(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

// ---------------------------------------------------------------- layout ---

DetailLayout::DetailLayout(int width, const QFont &font) : m_width(width), m_font(font) {}

// The panels are laid out in fixed pixels, so the small print is sized in
// pixels too (a point size at 96 dpi), whatever the screen's resolution.
static QFont itemFont(const QFont &base, bool bold, int pointSize)
{
    // Point size 0 keeps the base font's own size; size 7 becomes qRound(9.33) = 9 pixels.
    QFont f = base;
    f.setBold(bold);
    if (pointSize > 0)
        f.setPixelSize(qRound(pointSize * 96.0 / 72.0));
    return f;
}

int DetailLayout::textWidth(const QString &text, bool bold, int pointSize) const
{
    return QFontMetrics(itemFont(m_font, bold, pointSize)).horizontalAdvance(text);
}

void DetailLayout::text(int x, int y, const QString &t, bool bold, int pointSize, const QColor &color)
{
    DetailDrawItem item;
    item.kind = DetailDrawItem::Kind::Text;
    item.pos = QPoint(x, y);
    // Nothing runs past the panel's right edge: a text too long ends in "…".
    item.text = fitted(t, bold, pointSize, m_width - 1 - x);
    item.bold = bold;
    item.pointSize = pointSize;
    item.color = color;
    m_items.append(item);
}

QString DetailLayout::fitted(const QString &t, bool bold, int pointSize, int width) const
{
    if (textWidth(t, bold, pointSize) <= width)
        return t;
    // A negative room is clamped to 0, leaving at most the ellipsis.
    return QFontMetrics(itemFont(m_font, bold, pointSize)).elidedText(t, Qt::ElideRight, std::max(0, width));
}

void DetailLayout::fill(const QRect &rect, const QColor &color)
{
    DetailDrawItem item;
    item.kind = DetailDrawItem::Kind::Fill;
    item.rect = rect;
    item.color = color;
    m_items.append(item);
}

void DetailLayout::line(int x1, int y1, int x2, int y2)
{
    DetailDrawItem item;
    item.kind = DetailDrawItem::Kind::Line;
    item.line = QLine(x1, y1, x2, y2);
    m_items.append(item);
}

void DetailLayout::detailRow(int x, const QString &label, const QString &value, int rowY, bool bold, const QColor &band)
{
    // The band covers rowY to rowY + 17 inclusive, an 18-pixel strip across the whole panel.
    if (band.isValid())
        fill(QRect(QPoint(0, rowY), QPoint(m_width - 1, rowY + 17)), band);
    // The label's right edge lands 1 pixel left of x, so all labels of a column end at the same x.
    if (!label.isEmpty())
        text(x - 1 - textWidth(label, false), rowY + 2, label, false);
    if (!value.isEmpty())
        text(x + 1, rowY + 2, value, bold);
}

void DetailLayout::row(int x, const QString &label, const QString &value, bool bold)
{
    // Rows advance by 12 pixels, tighter than the 18-pixel band height.
    detailRow(x, label, value, y, bold);
    y += 12;
}

void DetailLayout::heading(const QString &t)
{
    // The bold heading text starts 1 pixel right of x = 10, on a band.
    detailRow(10, QString(), t, y, true, kBand);
    y += 16;
}

void DetailLayout::price(const QString &priceText, const QString &currency, const QString &priceType, int typeX)
{
    // The price is always bold at kValueX, followed by ",-" and the currency.
    const QString value = QStringLiteral("%1,- %2").arg(czech::wholeShown(priceText), currency);
    detailRow(kValueX, dict("mShInfo.Price"), value, y, true);
    if (!priceType.isEmpty()) {
        // The code's own text, as the part state; an unknown code shows itself.
        QString type = app().ts ? app().ts->getTextQuiet(QStringLiteral("mShInfo.priceType%1").arg(priceType)) : QString();
        if (type.isEmpty())
            type = priceType;
        // The type is placed right after the bold price text. It starts at typeX rather than the
        // value's own x, so typeX sets the gap.
        const int x = typeX + textWidth(value, true);
        // Example: when the price ends at x = 150 and the type is 40 pixels wide, it stays beside
        // the price on a 200-pixel panel. At 60 pixels it would reach 210 and move below.
        if (x + textWidth(type, false, 7) < m_width) {
            text(x, y + 2, type, false, 7);
        } else {
            // No room beside a long price: the type goes below it.
            y += 10;
            text(kValueX, y + 2, type, false, 7);
        }
        // The VAT note sits one small line below the price, or below the moved type.
        text(kValueX, y + 12, dict("mShInfo.priceDPH"), false, 7);
    }
    // Total step 24, or 34 when the type went below.
    y += 24;
}

void DetailLayout::twoColumns(const QStringList &items)
{
    for (int i = 0; i < items.size(); ++i) {
        // A new line starts before each even item except the first. Example: five items take rows
        // y, y + 12 and y + 24, and the final step leaves y 36 lower.
        if (i % 2 == 0 && i > 0)
            y += 12;
        const int x = i % 2 == 0 ? 5 : m_width / 2 + 5;
        // A left item ends before the right column starts.
        const int room = i % 2 == 0 ? m_width / 2 - 4 - x : m_width - 2 - x;
        text(x + 1, y + 2, fitted(items.at(i).trimmed(), false, 7, room), false, 7);
    }
    y += 12;
}

QList<DetailDrawItem> vehicleDetailItems(const DetailRecord &c, int width, const QFont &font)
{
    // Order: basic heading, make/model/description, year, odometer, price, the three dates, more
    // heading, engine values, body, colour, then equipment and magazines when present.
    DetailLayout l(width, font);
    l.heading(dict("mShInfo.infoBasic"));
    l.row(kValueX, QStringLiteral("Značka:"), c.text(QStringLiteral("cmSignName")));
    l.row(kValueX, QStringLiteral("Model:"), c.text(QStringLiteral("cSignMod")));
    l.row(kValueX, QStringLiteral("Popis:"), c.text(QStringLiteral("cSignType")));

    l.y += 6;
    l.row(kValueX, dict("mShInfo.DateMake"), c.text(QStringLiteral("cDateMake")));
    // The odometer value goes through the Czech number formatting, then its unit follows after a
    // space.
    l.row(kValueX, dict("mShInfo.Tacho"), czech::shown(c.text(QStringLiteral("cKM"))) + QLatin1Char(' ') + c.text(QStringLiteral("cKMT")));
    l.price(c.text(QStringLiteral("cPrice")), c.text(QStringLiteral("cPriceT")), c.text(QStringLiteral("cPriceTypT")), kValueX + 10);
    dateRows(l, c);

    l.y += 6;
    l.heading(dict("mShInfo.infoMore"));
    l.row(kValueX, dict("mShInfo.Capacity"), czech::shown(c.text(QStringLiteral("cCapacity"))) + QStringLiteral(" ccm"));
    l.row(kValueX, dict("mShInfo.Power"), c.text(QStringLiteral("cPower")) + QLatin1Char(' ') + c.text(QStringLiteral("cPowerT")));
    l.row(kValueX, dict("mShInfo.Cons"), czech::shown(c.text(QStringLiteral("cCons"))));
    l.row(kValueX, dict("mShInfo.Skeleton"), c.text(QStringLiteral("skeName")));

    // Colour: the label, a swatch, then the colour's name beside the swatch.
    l.detailRow(kValueX, dict("mShInfo.Color"), QString(), l.y, true);
    // The swatch spans x 60..76 and y + 4..y + 14, with the name starting at x = 81.
    l.fill(QRect(QPoint(kValueX, l.y + 4), QPoint(76, l.y + 14)), detailColor(c.text(QStringLiteral("cColor"))));
    const QString colorName = c.text(QStringLiteral("cColorT"));
    // Only a flag of exactly "1" adds the metallic word.
    if (c.text(QStringLiteral("cColorMet")) != QLatin1String("1")) {
        l.row(80, QString(), colorName);
    } else if (const QString withMetal = colorName + QLatin1Char(' ') + dict("mShInfo.Metal");
               81 + l.textWidth(withMetal, true) < width) {
        l.row(80, QString(), withMetal);
    } else {
        // A long colour name keeps the metallic word on a row of its own.
        l.row(80, QString(), colorName);
        l.row(80, QString(), dict("mShInfo.Metal"));
    }

    // The accessory codes become short texts joined by "|", then split back into single items.
    const QStringList equipment =
        listItems(accessoryTextShort(c.text(QStringLiteral("cAccessorie")), QStringLiteral("cAcc"), QStringLiteral("|")), '|');
    if (!equipment.isEmpty()) {
        l.y += 6;
        l.heading(dict("mShInfo.infoAcc"));
        l.twoColumns(equipment);
    }

    // The record's magazine placements come as one comma-separated text.
    const QStringList magazines =
        listItems(vehicleMagazinesText(c.text(QStringLiteral("cID")), c.text(QStringLiteral("cMagazine"))), ',');
    if (!magazines.isEmpty()) {
        l.y += 4;
        l.heading(dict("mShInfo.CarIsIn"));
        l.twoColumns(magazines);
    }
    return l.items();
}

QList<DetailDrawItem> partDetailItems(const DetailRecord &p, int width, const QFont &font)
{
    DetailLayout l(width, font);
    l.heading(dict("mShInfo.partKat"));
    // The category path as a staircase, each level joined to the one above.
    const QStringList levels = listItems(p.text(QStringLiteral("pKatPath")), QChar(0x00BB));
    for (int i = 0; i < levels.size(); ++i) {
        // Each level is indented 15 pixels more than the one before. The two lines form an "L"
        // from the middle of this row back and up to the row above.
        const int x = 5 + 15 * i;
        if (i > 0) {
            l.line(x - 3, l.y + 7, x - 10, l.y + 7);
            l.line(x - 10, l.y + 7, x - 10, l.y);
        }
        // Only the deepest level is bold.
        l.detailRow(x, QString(), levels.at(i), l.y, i == levels.size() - 1);
        l.y += 13;
    }

    l.y += 6;
    l.heading(dict("mShInfo.infoBasic"));
    l.row(kValueX, dict("mShInfo.dateMake"), p.text(QStringLiteral("pDateMake")));
    // The text for "partState." plus the state code, empty without a dictionary; the word " díl"
    // is appended in every case.
    const QString state = app().ts ? app().ts->getTextQuiet(QStringLiteral("partState.") + p.text(QStringLiteral("pState"))) : QString();
    l.row(kValueX, dict("mShInfo.state"), state + QStringLiteral(" díl"));
    l.row(kValueX, dict("mShInfo.car"), p.text(QStringLiteral("cmSignName")) + QLatin1Char(' ') + p.text(QStringLiteral("pSignMod")));
    l.price(p.text(QStringLiteral("pPrice")), p.text(QStringLiteral("pPriceT")), p.text(QStringLiteral("pPriceTypT")), 70);
    dateRows(l, p);

    l.y += 6;
    if (TD *td = app().td) {
        TQuery &q = td->query(QStringLiteral("tPartParamText"));
        // Only parameters with a non-empty value are read, in the category's parameter order.
        q.prepare(QStringLiteral("SELECT k.pkpPrmText, p.ppPrmVal FROM tPartsParam p"
                                 " INNER JOIN cPartKatParam k ON p.ppPrmID = k.pkpPrmID"
                                 " WHERE p.ppID = ? AND p.ppPrmVal IS NOT NULL AND p.ppPrmVal <> ''"
                                 " ORDER BY k.pkpPrmOrd"),
                  {p.text(QStringLiteral("pID"))});
        // The heading appears only when at least one parameter was found; the labels end at x =
        // 125 to make room for long parameter names.
        if (td->openQuery(q) == 1 && q.recordCount() > 0) {
            l.heading(dict("mShInfo.partParams"));
            for (int r = 0; r < q.recordCount(); ++r)
                l.row(125, q.rowValues(r).at(0).toString() + QLatin1Char(':'), q.rowValues(r).at(1).toString());
        }
    }
    return l.items();
}

// ---------------------------------------------------------------- widgets ---

DetailInfoSurface::DetailInfoSurface(const QString &name, const QSize &size, QWidget *parent) : QWidget(parent)
{
    // The object name identifies the surface (infoPanel or partInfo).
    setObjectName(name);
    // Fixed width; the surface may grow downwards with the window so that a long
    // equipment list is not cut.
    setFixedWidth(size.width());
    setMinimumHeight(size.height());
    m_baseHeight = size.height();
    // Fixed horizontally, expanding vertically, matching the width and height rules above.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // paintEvent fills the whole area white first, so Qt need not clear the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Labels end at x = 60: a compact face keeps "Rok výroby:" inside the panel.
    QFont f(QStringLiteral("DejaVu Sans Condensed"));
    f.setPixelSize(11);
    setFont(f);
}

void DetailInfoSurface::setItems(const QList<DetailDrawItem> &items)
{
    m_items = items;
    // As high as what is drawn, so that a scroll area around it reaches the end.
    int bottom = 0;
    // Texts count as 14 pixels tall. Fills reach their rect's bottom, and lines reach their lower
    // end.
    for (const DetailDrawItem &item : m_items) {
        if (item.kind == DetailDrawItem::Kind::Text)
            bottom = std::max(bottom, item.pos.y() + 14);
        else if (item.kind == DetailDrawItem::Kind::Fill)
            bottom = std::max(bottom, item.rect.bottom() + 1);
        else
            bottom = std::max({bottom, item.line.y1() + 1, item.line.y2() + 1});
    }
    // Never shorter than the construction size, plus a 4-pixel margin below the lowest item.
    setMinimumHeight(std::max(m_baseHeight, bottom + 4));
    update();
}

void DetailInfoSurface::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QFont base = font();
    for (const DetailDrawItem &item : m_items) {
        switch (item.kind) {
        case DetailDrawItem::Kind::Fill:
            p.fillRect(item.rect, item.color);
            break;
        case DetailDrawItem::Kind::Line:
            // Line items keep their default black colour, since line() sets none.
            p.setPen(item.color);
            p.drawLine(item.line);
            break;
        case DetailDrawItem::Kind::Text: {
            const QFont f = itemFont(base, item.bold, item.pointSize);
            p.setFont(f);
            p.setPen(item.color);
            // pos is the text's top; drawText expects the baseline, hence the ascent.
            p.drawText(item.pos.x(), item.pos.y() + QFontMetrics(f).ascent(), item.text);
            break;
        }
        }
    }
}

DetailPhotoBox::DetailPhotoBox(const QString &name, QWidget *parent) : QLabel(parent)
{
    setObjectName(name);
    // 200 × 150 until setPanelWidth resizes it.
    setFixedSize(200, 150);
    setAlignment(Qt::AlignCenter);
}

void DetailPhotoBox::showLogo()
{
    m_state = State::Logo;
    setPixmap(m_logo);
    // Drops the pointing-hand cursor that showMainPhoto sets for part photos.
    unsetCursor();
}

void DetailPhotoBox::showPhoto(const QPixmap &photo)
{
    m_state = State::Photo;
    // The photo is fitted inside the box without distortion.
    setPixmap(photo.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void DetailPhotoBox::showMissing()
{
    m_state = State::Missing;
    QPixmap canvas(size());
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    // The logo is centred on a white canvas; the three words are drawn at fixed positions.
    if (!m_logo.isNull())
        p.drawPixmap((width() - m_logo.width()) / 2, (height() - m_logo.height()) / 2, m_logo);
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::red);
    const int ascent = QFontMetrics(f).ascent();
    p.drawText(89, 50 + ascent, QStringLiteral("Foto"));
    p.drawText(82, 65 + ascent, QStringLiteral("nebylo"));
    p.drawText(78, 80 + ascent, QStringLiteral("nalezeno"));
    p.end();
    setPixmap(canvas);
    unsetCursor();
}

void DetailPhotoBox::mouseReleaseEvent(QMouseEvent *e)
{
    QLabel::mouseReleaseEvent(e);
    // Only a left release inside the box counts, so dragging out of the box cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
}

// ---------------------------------------------------------------- panel ---

DetailPanel::DetailPanel(Kind kind, QTimer *timer, QObject *parent) : QObject(parent), m_kind(kind), m_timer(timer)
{
    const bool cars = kind == Kind::Car;
    // The object names differ by kind, as do the info surface's starting sizes.
    m_photo = new DetailPhotoBox(cars ? QStringLiteral("edFotoMain") : QStringLiteral("partFoto"));
    m_info = new DetailInfoSurface(cars ? QStringLiteral("infoPanel") : QStringLiteral("partInfo"),
                                   cars ? QSize(200, 256) : QSize(200, 332));
    // Without a shared timer the panel makes its own one-shot 400 ms timer, owned by the panel.
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setInterval(400);
        m_timer->setSingleShot(true);
    }
    connect(m_timer, &QTimer::timeout, this, &DetailPanel::draw);
    connect(m_photo, &DetailPhotoBox::clicked, this, &DetailPanel::photoClicked);
}

DetailPanel::~DetailPanel()
{
    // Only widgets still without a parent are deleted here. An adopted widget belongs to its
    // parent, and a QPointer already destroyed reads as null.
    if (m_photo && !m_photo->parent())
        delete m_photo;
    if (m_info && !m_info->parent())
        delete m_info;
}

TQuery *DetailPanel::dataset() const
{
    // An explicitly set dataset takes priority; without a data module there is none.
    if (m_dataset)
        return m_dataset;
    TD *td = app().td;
    if (!td)
        return nullptr;
    return &td->query(m_kind == Kind::Car ? QStringLiteral("tCar") : QStringLiteral("tPart"));
}

void DetailPanel::connectDataset(TD *td)
{
    if (!td)
        return;
    // The dataset is looked up at each event, so a later setDataset is honoured; names are
    // compared ignoring case.
    const auto mine = [this](const QString &name) {
        const TQuery *q = dataset();
        return q && name.compare(q->name(), Qt::CaseInsensitive) == 0;
    };
    connect(td, &TD::datasetOpened, this, [this, mine](const QString &name, int) {
        if (mine(name))
            onDatasetScrolled();
    });
    connect(td, &TD::datasetScrolled, this, [this, mine](const QString &name, int) {
        if (mine(name))
            onDatasetScrolled();
    });
}

int detailPanelWidth(int windowWidth)
{
    // Example: a window width of 1600 gives 280 and 1920 gives 320 (360 clamped); anything up to
    // 1283 gives 200.
    return std::clamp(200 + (windowWidth - 1280) / 4, 200, 320);
}

void DetailPanel::setPanelWidth(int width)
{
    // Example: width 320 makes the photo 320 × 240. Nothing changes when both widgets already have
    // that width.
    width = std::max(200, width);
    if (m_info->width() == width && m_photo->width() == width)
        return;
    m_photo->setFixedSize(width, width * 3 / 4);
    m_info->setFixedWidth(width);
}

void DetailPanel::setLogo(const QPixmap &logo)
{
    m_photo->setLogo(logo);
    // A new logo is shown at once only while the box shows the plain logo; a photo or the missing
    // notice stays.
    if (m_photo->state() == DetailPhotoBox::State::Logo)
        m_photo->showLogo();
}

void DetailPanel::onDatasetScrolled()
{
    // Each event clears the panel at once and restarts the timer, so quick scrolling postpones the
    // draw until 400 ms after the last move. An empty list starts no timer and stays blank.
    if (m_suspended)
        return;
    m_photo->showLogo();
    m_info->clear();
    const TQuery *q = dataset();
    if (q && q->isOpen() && q->recordCount() > 0)
        m_timer->start();
}

void DetailPanel::draw()
{
    // Stopping the timer first means a direct call is not followed by a second, timer-driven draw.
    m_timer->stop();
    const TQuery *q = dataset();
    if (!q || !q->isOpen() || q->recordCount() == 0 || q->eof())
        return;
    ++m_draws;
    const DetailRecord record = DetailRecord::fromQuery(*q);
    // The layout uses the surface's current width and font, so a setPanelWidth takes effect here.
    m_info->setItems(m_kind == Kind::Car ? vehicleDetailItems(record, m_info->width(), m_info->font())
                                         : partDetailItems(record, m_info->width(), m_info->font()));
    showMainPhoto(record);
}

void DetailPanel::showMainPhoto(const DetailRecord &record)
{
    const bool cars = m_kind == Kind::Car;
    const QString main = record.text(cars ? QStringLiteral("cFotoMain") : QStringLiteral("pFotoMain"));
    // A record without a main photo name shows the logo instead of the missing notice.
    if (main.isEmpty()) {
        m_photo->showLogo();
        return;
    }
    // Parts use the folder callback when one is set, otherwise the photo store's part folder for
    // the record's ID.
    const QString folder = cars ? photos::vehicleFolder() : (m_partFolder ? m_partFolder(record.text(QStringLiteral("pID")))
                                                                : photos::partFotoFolder(record.text(QStringLiteral("pID"))));
    const QString file = folder.isEmpty() ? QString() : photos::smallFileName(folder, main);
    QPixmap photo;
    // A missing folder, a missing file or a failed load all show the missing notice.
    if (!file.isEmpty() && QFileInfo::exists(file) && photo.load(file)) {
        m_photo->showPhoto(photo);
        if (!cars)
            m_photo->setCursor(Qt::PointingHandCursor);
    } else {
        m_photo->showMissing();
    }
}

void DetailPanel::photoClicked()
{
    const TQuery *q = dataset();
    if (!q || !q->isOpen() || q->eof())
        return;
    if (m_kind == Kind::Car) {
        // The click is reported only when the current row has at least one photo. The ID is read
        // from the dataset's current row.
        if (q->toInt(QStringLiteral("cFoto")) > 0)
            emit carPhotoClicked(q->text(QStringLiteral("cID")));
    } else if (q->toInt(QStringLiteral("pFoto")) > 0) {
        emit partPhotoClicked(q->text(QStringLiteral("pID")));
    }
}
