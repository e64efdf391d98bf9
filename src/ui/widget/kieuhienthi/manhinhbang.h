// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QAbstractScrollArea>
#include <QList>
#include <QWidget>
#include <memory>
#include <vector>

#include "analysis/rangeanalysis.h"
#include "display/tablerows.h"
#include "display/tableselection.h"
#include "model/cambienhienthi.h"

namespace dolab {
class CambienStream;
class SampleStream;
class ViewingState;
struct DulieuCB;
}  // namespace dolab

namespace dolab::ui {

/// The header row of the table: "Thời gian" over the time column, then each channel key in bold
/// in its column's colour. It stays in place while the rows scroll.
class TableHeader : public QWidget {
    Q_OBJECT
public:
    explicit TableHeader(const TableRows& rows, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TableRows& rows_;
};

/// The table view of a pane: the time column and one column per channel, equal widths, one row
/// per sample index. It follows the batches of its columns' channel keys (raw values, three
/// decimals), a reset of the main stream, the channels picked in the pane and the pane's analysis
/// kind. While the kind is "Chênh lệch" (1) a tap on a data cell picks it for the difference
/// analysis; picked cells are bold, and framed in their column's colour while the kind is 1.
///
/// Only the rows in view are formatted and drawn, so an hour at 1 kHz costs no more per batch
/// than a minute: the rows are kept by `TableRows`, all of the same height, and the scroll range
/// is the row count times that height. A view that was scrolled to the end stays at the end as
/// rows arrive; anywhere else it keeps its place.
class TableData : public QAbstractScrollArea {
    Q_OBJECT
public:
    /// `channels` is the pane's list, read now: one empty column per entry.
    TableData(SampleStream& stream, CambienStream& picks, const QList<CambienHienthi>& channels,
              const ViewingState& viewing, QWidget* parent = nullptr);

    const TableRows& rows() const { return rows_; }
    const TableSelection& selection() const { return selection_; }
    dolab::analysis::AnalysisKind previousKieuPhantich() const { return previousKieuPhantich_; }
    TableHeader* header() const { return header_; }
    int rowHeight() const { return rowHeight_; }
    /// Width of every column, the time column included.
    double columnWidth() const;
    /// The first row at least partly in view.
    size_t firstVisibleRow() const;
    /// Where cell (column, row) lies in the viewport; column 0 is the time column.
    QRect cellRect(int column, size_t row) const;
    /// Shows `row` at the top of the view (as far as the range allows).
    void scrollToRow(size_t row);
    void scrollToEnd();

    /// A channel picked in the pane: removes its column when shown, adds it otherwise.
    void addCambien(const CambienHienthi& c);
    /// The analysis kind chosen in the pane (7: none).
    void setKieuPhantich(dolab::analysis::AnalysisKind kind);
    /// A data cell was tapped while the kind is 1; a cell without a number picks nothing.
    void handleCellClick(const QString& key, size_t row, const QString& text);

signals:
    /// The results of the difference analysis, one per column with two picked cells; empty after
    /// a change of analysis kind.
    void diemcat(const dolab::analysis::Results& results);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const ViewingState& viewing_;
    void onMessage(const DulieuCB& m);
    /// The samples of `key` in the shown stored run, shared with it; null when there is none.
    std::shared_ptr<const SampleSeries> storedSamples(const QString& key) const;
    /// The time column caught up with the longest column under the current sampling period.
    void extendRows();
    /// Scroll range and a repaint after the rows or columns changed.
    void relayout();
    qint64 contentOffset() const;
    /// The cell under a viewport point: column (0 = time) and row, or column -1.
    std::pair<int, size_t> cellAt(QPoint pos) const;

    TableRows rows_;
    TableSelection selection_;
    dolab::analysis::AnalysisKind previousKieuPhantich_ = dolab::analysis::AnalysisKind::none;
    TableHeader* header_;
    int rowHeight_;
    int headerHeight_;
    /// Content pixels per scroll-bar step: 1 unless the rows are taller than the scroll bar's
    /// range.
    qint64 scrollScale_ = 1;
    bool followEnd_ = false;
    QPoint pressAt_{-1, -1};
};

/// The table kind of a display pane: builds the table from the pane's inputs, with a margin of
/// 2 % of the window's width left and right and 2 % of its height above and below.
class ManhinhBang : public QWidget {
    Q_OBJECT
public:
    ManhinhBang(SampleStream& stream, CambienStream& picks, const QList<CambienHienthi>& channels,
                const ViewingState& viewing, QWidget* parent = nullptr);
    TableData* table() const { return table_; }

private:
    TableData* table_;
};

}  // namespace dolab::ui
