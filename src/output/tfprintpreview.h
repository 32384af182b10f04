#pragma once
// The preview of a prepared report: one page at a time, zoom in steps of two
// percentage points between 25 % and 200 %, the whole page, print and save as PDF.
#include "output/reportengine.h"

#include <QDialog>
#include <functional>

class QLabel;
class QScrollArea;
class QToolButton;

class TfPrintPreview : public QDialog
{
    Q_OBJECT
public:
    // print and savePdf run when their buttons are pressed; the window then closes.
    TfPrintPreview(const report::PageSet &pages, std::function<void()> print, std::function<void()> savePdf,
                   QWidget *parent = nullptr);

    // Placement on a screen of that size: 10 px from the top, 50 px less
    // high than the screen; the width is the screen's less 40 (at least 840,
    // else 800), a double screen (width / height > 2.4) counting as half;
    // centred in that width.
    static QRect placement(const QSize &screen);

    int page() const { return m_page; }   // 0-based
    int zoom() const { return m_zoom; }   // percent
    void showPage(int index);
    void setZoom(int percent);            // clamped to 25..200
    void fitWidth();                      // the page as wide as the view
    void fitPage();                       // the whole page in the view
    QString pageLabel() const;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void refresh();
    int pageWidthAt100() const;

    const report::PageSet &m_pages;
    std::function<void()> m_print, m_savePdf;
    int m_page = 0;
    int m_zoom = 100;
    bool m_placed = false;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_image = nullptr;
    QLabel *m_label = nullptr;
    QToolButton *m_prev = nullptr, *m_next = nullptr, *m_zoomIn = nullptr, *m_zoomOut = nullptr;
};
