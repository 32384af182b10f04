#pragma once
// The summary beside each stock list: the main photo above and a drawn
// information panel below. What to draw is worked out as a list of draw
// items from the values of the current record (testable without a screen);
// the info surface only executes the list in paintEvent. The panel redraws
// once, 400 ms after the user stopped moving through the list.
#include <QColor>
#include <QFont>
#include <QHash>
#include <QLabel>
#include <QLine>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

#include <QTimer>
class TD;
class TQuery;

// One thing to draw on the info surface.
struct DetailDrawItem {
    enum class Kind { Text, Fill, Line };
    Kind kind = Kind::Text;
    QPoint pos;          // Text: left and top of the text
    QString text;
    bool bold = false;
    int pointSize = 0;   // 0: the surface's own size
    QRect rect;          // Fill
    QLine line;          // Line
    QColor color = Qt::black;
};

// The values of one record by field name (letter case ignored; the first of
// equal names wins, as in the list queries).
class DetailRecord
{
public:
    static DetailRecord fromQuery(const TQuery &q); // the current row
    void set(const QString &field, const QVariant &value);
    QVariant value(const QString &field) const { return m_values.value(field.toLower()); }
    QString text(const QString &field) const;
    bool isEmpty() const { return m_values.isEmpty(); }

private:
    QHash<QString, QVariant> m_values;
};

// Builds the draw items of the vehicle and the part panel.
class DetailLayout
{
public:
    DetailLayout(int width, const QFont &font);

    // The row primitive: optional band across the width from y to y + 18,
    // the label ending 1 pixel left of x, the value starting 1 pixel right of
    // it, both at y + 2. Does not move y.
    void detailRow(int x, const QString &label, const QString &value, int y, bool bold, const QColor &band = {});
    // detailRow at the current y, then y + 12.
    void row(int x, const QString &label, const QString &value, bool bold = true);
    // A grey-band heading at x = 10, then y + 16.
    void heading(const QString &text);
    // Label/price row; with a price type code its dictionary text in size 7
    // beside the price (below it when there is no room) and the VAT note
    // under it. Then y + 24 (+ 10 when the type went below).
    void price(const QString &price, const QString &currency, const QString &priceType, int typeX);
    // Items in two columns in size 7 (even ones left, odd ones right).
    void twoColumns(const QStringList &items);
    void text(int x, int y, const QString &text, bool bold, int pointSize = 0, const QColor &color = Qt::black);
    void fill(const QRect &rect, const QColor &color);
    void line(int x1, int y1, int x2, int y2);

    int y = 0;
    int width() const { return m_width; }
    const QList<DetailDrawItem> &items() const { return m_items; }
    int textWidth(const QString &text, bool bold, int pointSize = 0) const;
    // The text, or its start with "…" when it is wider than width.
    QString fitted(const QString &text, bool bold, int pointSize, int width) const;

private:
    int m_width;
    QFont m_font;
    QList<DetailDrawItem> m_items;
};

// The draw items of the panels (dictionary texts from app().ts, lookups
// through the data module).
QList<DetailDrawItem> vehicleDetailItems(const DetailRecord &car, int width, const QFont &font);
QList<DetailDrawItem> partDetailItems(const DetailRecord &part, int width, const QFont &font);
// "dd.mm.yyyy  -  hh:nn"; a zero or missing moment gives "" unless always is set.
QString detailDateText(const QVariant &value, bool always);
// A six-digit web colour (red, green, blue); empty or unreadable is black.
QColor detailColor(const QString &value);

// The drawing surface: white, then the draw items in order.
class DetailInfoSurface : public QWidget
{
    Q_OBJECT
public:
    DetailInfoSurface(const QString &name, const QSize &size, QWidget *parent = nullptr);
    void setItems(const QList<DetailDrawItem> &items);
    void clear() { setItems({}); }
    const QList<DetailDrawItem> &items() const { return m_items; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QList<DetailDrawItem> m_items;
    int m_baseHeight = 0;
};

// The photo box: the logo, the record's main photo, or the logo with the
// red "photo not found" notice. A left click is reported.
class DetailPhotoBox : public QLabel
{
    Q_OBJECT
public:
    enum class State { Logo, Photo, Missing };
    DetailPhotoBox(const QString &name, QWidget *parent = nullptr);
    void setLogo(const QPixmap &logo) { m_logo = logo; }
    void showLogo();
    void showPhoto(const QPixmap &photo);
    void showMissing();
    State state() const { return m_state; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QPixmap m_logo;
    State m_state = State::Logo;
};

// Owns the redraw rule of one panel: every scroll or open of the list's
// dataset clears the panel, shows the logo and, when the list is not empty,
// restarts the one-shot timer; when the timer fires the panel is drawn once
// from the current record.
// The panel's width in a main window that wide: 200 up to a window of 1280,
// then a quarter of every further pixel, at most 320 (a maximised window on a
// full-HD screen), so that longer names and equipment lists fit.
int detailPanelWidth(int windowWidth);

class DetailPanel : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Car, Part };
    // timer: the main window's timeScrollCar / timeScrollPart; null makes an
    // own 400 ms one-shot timer. Either way its timeout draws the panel.
    DetailPanel(Kind kind, QTimer *timer = nullptr, QObject *parent = nullptr);
    // The widgets go with the panel unless the main window has adopted them.
    ~DetailPanel() override;

    Kind kind() const { return m_kind; }
    DetailPhotoBox *photoBox() const { return m_photo; }     // edFotoMain / partFoto, 200 x 150
    DetailInfoSurface *infoSurface() const { return m_info; } // infoPanel 200 x 256 / partInfo 200 x 332
    // Widens the photo (kept at 4:3) and the drawing to width (never below
    // 200); the next draw lays the rows out at that width.
    void setPanelWidth(int width);
    QTimer *timer() const { return m_timer; }

    // The list's dataset (default: the data module's tCar or tPart).
    void setDataset(TQuery *dataset) { m_dataset = dataset; }
    TQuery *dataset() const;
    // Follows the data module's open and scroll events of the dataset.
    void connectDataset(TD *td);
    void setLogo(const QPixmap &logo);
    // While the dataset's display updates are off, scrolling is ignored.
    void setUpdatesSuspended(bool suspended) { m_suspended = suspended; }
    // Folder of a part's photos (default: the photo store's part folder).
    void setPartFolder(std::function<QString(const QString &pID)> folder) { m_partFolder = std::move(folder); }

    void onDatasetScrolled();
    void draw();
    int drawCount() const { return m_draws; }

signals:
    void carPhotoClicked(const QString &cID);
    void partPhotoClicked(const QString &pID);

private:
    void photoClicked();
    void showMainPhoto(const DetailRecord &record);

    Kind m_kind;
    QPointer<QTimer> m_timer;
    QPointer<DetailPhotoBox> m_photo;
    QPointer<DetailInfoSurface> m_info;
    TQuery *m_dataset = nullptr;
    std::function<QString(const QString &)> m_partFolder;
    bool m_suspended = false;
    int m_draws = 0;
};
