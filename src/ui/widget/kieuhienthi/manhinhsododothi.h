#pragma once

#include <QList>
#include <QWidget>

#include "model/cambienhienthi.h"

class QHBoxLayout;
class QScrollArea;

namespace dolab::ui {

/// One legend cell, 100 px wide: a 5 px bar in the channel's colour (grey when it has none),
/// "name (unit)" and under it the device part of the channel key, each on one line and shrinking
/// to fit.
class DongSodoDothi : public QWidget {
    Q_OBJECT
public:
    explicit DongSodoDothi(CambienHienthi entry, QWidget* parent = nullptr);
    const CambienHienthi& entry() const { return entry_; }
    QString title() const;
    QString deviceText() const;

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
