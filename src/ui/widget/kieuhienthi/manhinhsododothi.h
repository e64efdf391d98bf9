// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFont>
#include <QList>
#include <QWidget>

#include "model/cambienhienthi.h"

class QHBoxLayout;
class QScrollArea;

namespace dolab::ui {

/// A line of text as drawn in a width: the font, shrunk from its size until the text fits but
/// never below a readable size, and the text, elided when it is still too wide.
struct FittedLine {
    QFont font;
    QString shown;
};
FittedLine fitLine(QFont font, const QString& text, double width, int pixelSize, int minPixelSize);

/// One legend cell, 100 to 180 px wide as its title needs: a 5 px bar in the channel's colour
/// (grey when it has none), "name (unit)" and under it the device part of the channel key, each
/// on one line, shrinking to fit down to a readable size and elided beyond it.
class DongSodoDothi : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTitlePx = 13;
    static constexpr int kMinTitlePx = 11;
    static constexpr int kDevicePx = 11;
    static constexpr int kMinDevicePx = 10;

    explicit DongSodoDothi(CambienHienthi entry, QWidget* parent = nullptr);
    const CambienHienthi& entry() const { return entry_; }
    QString title() const;
    QString deviceText() const;
    /// Where the two lines are drawn, and how.
    QRectF titleRect() const;
    QRectF deviceRect() const;
    FittedLine fittedTitle() const;
    FittedLine fittedDevice() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CambienHienthi entry_;
};

/// The horizontally scrolling row of legend cells, with dividers between them.
class ListviewSodoDothi : public QWidget {
    Q_OBJECT
public:
    explicit ListviewSodoDothi(QWidget* parent = nullptr);
    void setEntries(const QList<CambienHienthi>& entries);
    QList<DongSodoDothi*> cells() const;

private:
    QScrollArea* scroll_;
    QWidget* row_;
    QHBoxLayout* rowLayout_;
};

/// The legend strip under the chart's plot. Its list starts as the pane's channel list and follows
/// the chart's legend updates: an entry with a colour replaces any entry of the same id and name
/// and goes to the end; one without a colour removes them. With an empty list it takes no space.
class SodoDothi : public QWidget {
    Q_OBJECT
public:
    explicit SodoDothi(QList<CambienHienthi> initial, QWidget* parent = nullptr);

    const QList<CambienHienthi>& listCambiendothi() const { return list_; }
    ListviewSodoDothi* listview() const { return listview_; }

    void onLegendUpdate(const CambienHienthi& entry);

private:
    void refresh();

    QList<CambienHienthi> list_;
    ListviewSodoDothi* listview_;
};

}  // namespace dolab::ui
