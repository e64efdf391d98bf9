// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "analysis/pointanalysis.h"
#include "common/overlayhost.h"
#include "model/cambienhienthi.h"
#include "model/dulieucambien.h"

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace dolab {
class Clock;
class ClockTimer;
class SampleStream;
struct AppState;
}  // namespace dolab

namespace dolab::ui {

namespace doctheodiem {
class ChartWidget;
}

/// The point-by-point reading screen: the user picks a sensor for X and one for Y, watches their
/// latest readings in the current row of the table, and keeps the pair as a point with "Thêm
/// điểm". The points are drawn and analysed by the point chart beside the table; cells can be
/// edited by hand, rows deleted one by one or all at once. It listens to the main sample stream
/// and never starts or stops a run.
class ManhinhDocTheoDiem : public QWidget {
    Q_OBJECT
public:
    /// `clock` paces the scroll to a new row.
    /// `state` gives the connected channels; it outlives the screen.
    ManhinhDocTheoDiem(SampleStream& stream, const AppState& state, Clock& clock,
                       QWidget* parent = nullptr);
    ~ManhinhDocTheoDiem() override;

    /// "Thêm điểm": keeps the current readings as a point and moves to the next row.
    void confirmCurrentPoint();
    /// A row's delete button.
    void deletePointRow(int index);
    /// "Xóa tất cả".
    void deleteAllPoints();
    /// Opens the sensor chooser for the X axis (`xAxis`) or the Y axis.
    void showPopupChonSodo(bool xAxis);
    void hidePopup();
    /// A sensor was chosen for an axis.
    void onSensorChosen(bool xAxis, const CambienHienthi& sensor);

    const QList<XYPoint>& rows() const { return rows_; }
    int currentRow() const { return currentRow_; }
    std::optional<double> currentX() const { return currentX_; }
    std::optional<double> currentY() const { return currentY_; }
    const std::optional<CambienHienthi>& cambienX() const { return cambienX_; }
    const std::optional<CambienHienthi>& cambienY() const { return cambienY_; }
    doctheodiem::ChartWidget* chart() const { return chart_; }
    QLineEdit* xCell(int row) const;
    QLineEdit* yCell(int row) const;
    QWidget* rowWidget(int row) const;
    QScrollArea* table() const { return scroll_; }
    Overlay* popup() const { return overlay_; }
    QPushButton* axisButton(bool xAxis) const { return xAxis ? xButton_ : yButton_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct RowCells;

    void onBatch(const DulieuCB& batch);
    void onCellEdited(RowCells* cells);
    /// Row `index` shows `p` in its cells with two decimals.
    void showRow(int index, XYPoint p);
    void appendRow(XYPoint p);
    void resetRows();
    void refreshRowColours();
    void scrollToEndSoon();
    void relayout();
    QWidget* buildTablePanel();

    SampleStream& stream_;
    const AppState& state_;
    Clock& clock_;
    std::optional<CambienHienthi> cambienX_;
    std::optional<CambienHienthi> cambienY_;
    QList<XYPoint> rows_;
    QList<RowCells*> cells_;
    std::optional<double> currentX_;
    std::optional<double> currentY_;
    int currentRow_ = 0;
    QPointer<Overlay> overlay_;
    std::unique_ptr<ClockTimer> scrollTimer_;

    QHBoxLayout* row_;
    QWidget* tableCard_;
    QWidget* chartCard_;
    QPushButton* xButton_;
    QPushButton* yButton_;
    QScrollArea* scroll_;
    QVBoxLayout* rowsLayout_;
    doctheodiem::ChartWidget* chart_;
};

}  // namespace dolab::ui
