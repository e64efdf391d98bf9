// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/manhinhbang.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "common/icons.h"
#include "common/screen.h"
#include "model/cambienstream.h"
#include "model/samplestream.h"
#include "state/viewingstate.h"
#include "ultis/listcambien.h"

namespace dolab::ui {
namespace {

constexpr int kFontPixels = 14;
constexpr int kCellPadding = 6;
const QColor kRuleColour(0xE0, 0xE0, 0xE0);
const QColor kTextColour(0x21, 0x21, 0x21);

/// The colour of data column `position`: the series palette, black past its end.
QColor columnColour(int position) {
    // Colours go by column position, so removing a column shifts the colours of the columns after
    // it.
    const QList<quint32>& palette = listMamau();
    return position < palette.size() ? argb(palette[position]) : QColor(Qt::black);
}

QFont cellFont(bool bold = false) {
    QFont f;
    f.setPixelSize(kFontPixels);
    f.setBold(bold);
    return f;
}

// The width is split into dataColumns + 1 equal columns, the first holding the times. Example: 800
// px and 3 data columns give 200 px each.
double columnWidthFor(int width, int dataColumns) { return double(width) / (dataColumns + 1); }

}  // namespace

TableHeader::TableHeader(const TableRows& rows, QWidget* parent) : QWidget(parent), rows_(rows) {
    setObjectName(QStringLiteral("TableHeader"));
}

void TableHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const double w = columnWidthFor(width(), rows_.columnCount());
    const QFont plain = cellFont();
    const QFont bold = cellFont(true);
    // The loop runs to columnCount inclusive: column 0 is the time title, and the rest show keys,
    // bold and in their column's colour, elided to fit.
    for (int c = 0; c <= rows_.columnCount(); ++c) {
        const QRectF cell(c * w, 0, w, height());
        const QRectF inner = cell.adjusted(kCellPadding, 0, -kCellPadding, 0);
        const QString text = c == 0 ? QStringLiteral("Thời gian") : rows_.columnKey(c - 1);
        p.setFont(c == 0 ? plain : bold);
        p.setPen(c == 0 ? kTextColour : columnColour(c - 1));
        p.drawText(inner, Qt::AlignCenter,
                   p.fontMetrics().elidedText(text, Qt::ElideRight, int(inner.width())));
    }
    p.setPen(QPen(QColor(0xBD, 0xBD, 0xBD), 1));
    // The half-pixel offset lands the 1 px rule on a single row of pixels.
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

TableData::TableData(SampleStream& stream, CambienStream& picks,
                     const QList<CambienHienthi>& channels, const ViewingState& viewing,
                     QWidget* parent)
    : QAbstractScrollArea(parent), viewing_(viewing) {
    setObjectName(QStringLiteral("TableData"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(pal);
    // The viewport need not be cleared before painting, because paintEvent fills its dirty
    // rectangle itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);

    // The row height comes from the bold font, so picked cells, which are drawn bold, fit too.
    const QFontMetrics metrics(cellFont(true));
    rowHeight_ = metrics.height() + 2 * kCellPadding;
    headerHeight_ = rowHeight_ + 4;
    // The header is a child of the scroll area, not of the viewport; resizeEvent places it over
    // the top margin reserved below.
    header_ = new TableHeader(rows_, this);
    setViewportMargins(0, headerHeight_, 0, 0);

    for (const CambienHienthi& c : channels) rows_.addColumn(c.id);
    // Columns are added after the header exists, so it is told to repaint.
    header_->update();
    connect(&picks, &CambienStream::added, this, &TableData::addCambien);
    connect(&stream, &SampleStream::message, this, &TableData::onMessage);
    relayout();
}

double TableData::columnWidth() const {
    return columnWidthFor(viewport()->width(), rows_.columnCount());
}

qint64 TableData::contentOffset() const {
    // The scroll bar counts in steps of scrollScale_ content pixels; this turns its value back
    // into pixels.
    return qint64(verticalScrollBar()->value()) * scrollScale_;
}

size_t TableData::firstVisibleRow() const { return size_t(contentOffset() / rowHeight_); }

QRect TableData::cellRect(int column, size_t row) const {
    const double w = columnWidth();
    const qint64 top = qint64(row) * rowHeight_ - contentOffset();
    return QRectF(column * w, double(top), w, rowHeight_).toAlignedRect();
}

void TableData::scrollToRow(size_t row) {
    // Content pixels are converted into scroll bar steps and capped at the bar's maximum.
    const qint64 value = qint64(row) * rowHeight_ / scrollScale_;
    verticalScrollBar()->setValue(int(std::min<qint64>(value, verticalScrollBar()->maximum())));
}

void TableData::scrollToEnd() { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); }

std::shared_ptr<const SampleSeries> TableData::storedSamples(const QString& key) const {
    const std::shared_ptr<const StoredRun>& run = viewing_.storedRunShared();
    const RunEntry* entry = run ? run->find(key) : nullptr;
    // Returns null when no stored run is held or it has no entry for `key`.
    if (!entry) return nullptr;
    // Shares ownership of the whole run and points at this entry's samples.
    return std::shared_ptr<const SampleSeries>(run, &entry->data);
}

void TableData::extendRows() { rows_.extendRows(viewing_.shownPeriodMs()); }

void TableData::addCambien(const CambienHienthi& c) {
    // Picking a channel that is already shown toggles its column off.
    if (rows_.hasColumn(c.id)) {
        // Its picks stay until the analysis kind changes.
        rows_.removeColumn(c.id);
    } else {
        rows_.addColumn(c.id);
        // A new column takes the stored run's samples when that run has an entry for the key.
        if (auto stored = storedSamples(c.id)) {
            rows_.setColumnShared(c.id, std::move(stored));
            extendRows();
        }
    }
    header_->update();
    relayout();
}

void TableData::onMessage(const DulieuCB& m) {
    if (!m.datLai) {
        const int column = rows_.columnIndex(m.id);
        // Messages for channels without a column, or with no values, are ignored.
        if (column < 0 || m.giatri.isEmpty()) return;
        rows_.append(column, m.giatri);
        extendRows();
        relayout();
        return;
    }
    // A reset message clears all rows.
    rows_.clearRows();
    // Picks and their results belong to the rows just dropped.
    selection_.clear();
    emit diemcat(toAnalysisResults(selection_.results()));
    // When a stored run is shown, its samples are reattached to every column that has an entry.
    if (viewing_.showsStoredRun()) {
        for (int c = 0; c < rows_.columnCount(); ++c)
            if (auto stored = storedSamples(rows_.columnKey(c)))
                rows_.setColumnShared(rows_.columnKey(c), std::move(stored));
        extendRows();
    }
    relayout();
}

void TableData::setKieuPhantich(analysis::AnalysisKind kind) {
    // Only a change of kind clears the picks and announces the empty results; the same kind is
    // just stored again.
    if (kind != previousKieuPhantich_) {
        selection_.clear();
        emit diemcat(toAnalysisResults(selection_.results()));
        viewport()->update();
    }
    previousKieuPhantich_ = kind;
}

void TableData::handleCellClick(const QString& key, size_t row, const QString& text) {
    if (previousKieuPhantich_ != analysis::AnalysisKind::chenhLech) return;
    // Results are announced only when pick reports a change, but the cells are repainted on every
    // click.
    if (selection_.pick(key, row, text)) emit diemcat(toAnalysisResults(selection_.results()));
    viewport()->update();
}

void TableData::relayout() {
    QScrollBar* bar = verticalScrollBar();
    // This is taken before the range changes, so a view at the end follows new rows. A maximum of
    // 0 means nothing scrolls, and that does not count as being at the end.
    const bool atEnd = bar->maximum() > 0 && bar->value() == bar->maximum();
    const qint64 content = qint64(rows_.rowCount()) * rowHeight_;
    const qint64 range = std::max<qint64>(0, content - viewport()->height());
    // The scroll bar holds an int, so content taller than INT_MAX is counted in the smallest step
    // that fits. Example: a range of 5e9 px gives a scale of 3 and a maximum of 1666666666.
    const qint64 scale = std::max<qint64>(1, (range + INT_MAX - 1) / INT_MAX);
    if (scale != scrollScale_) {
        const qint64 offset = contentOffset();
        scrollScale_ = scale;
        bar->setRange(0, int(range / scale));
        // When the scale changes, the old offset is converted so the view stays on the same
        // content.
        bar->setValue(int(offset / scale));
    } else {
        bar->setRange(0, int(range / scale));
    }
    bar->setPageStep(std::max(1, int(viewport()->height() / scale)));
    bar->setSingleStep(std::max(1, int(rowHeight_ / scale)));
    // followEnd_ holds for one relayout only.
    if (atEnd || followEnd_) bar->setValue(bar->maximum());
    followEnd_ = false;
    viewport()->update();
}

void TableData::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const QRect area = viewport()->geometry();
    header_->setGeometry(area.left(), area.top() - headerHeight_, area.width(), headerHeight_);
    // A view at the end stays there when its height changes.
    QScrollBar* bar = verticalScrollBar();
    // This is taken before relayout, which changes the maximum for the new height.
    followEnd_ = bar->maximum() > 0 && bar->value() == bar->maximum();
    relayout();
}

// Scrolling moves no pixels: paintEvent reads the offset from the bar and redraws.
void TableData::scrollContentsBy(int, int) { viewport()->update(); }

void TableData::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    const QRect dirty = event->rect();
    p.fillRect(dirty, Qt::white);
    const size_t rows = rows_.rowCount();
    if (rows == 0) return;

    const double w = columnWidth();
    const int columns = rows_.columnCount();
    const qint64 offset = contentOffset();
    const size_t first = size_t(std::max<qint64>(0, (offset + dirty.top()) / rowHeight_));
    // Rows covering the dirty rectangle, with `last` exclusive. Example: row height 30, offset 100
    // and a dirty span of 0..299 give rows 3 up to 14, capped at the row count.
    const size_t last = std::min(rows, size_t((offset + dirty.bottom()) / rowHeight_) + 1);
    const QFont plain = cellFont();
    const QFont bold = cellFont(true);
    const bool framing = previousKieuPhantich_ == analysis::AnalysisKind::chenhLech;
    p.setRenderHint(QPainter::Antialiasing, false);

    for (size_t r = first; r < last; ++r) {
        const double top = double(qint64(r) * rowHeight_ - offset);
        p.setFont(plain);
        p.setPen(kTextColour);
        p.drawText(QRectF(0, top, w, rowHeight_), Qt::AlignCenter, rows_.timeText(r));
        for (int c = 0; c < columns; ++c) {
            if (r >= rows_.columnSize(c)) continue;  // an empty cell past the column's end
            const QRectF cell(w * (c + 1), top, w, rowHeight_);
            const QString& key = rows_.columnKey(c);
            const bool picked = !selection_.isEmpty() && selection_.isSelected(key, r);
            // Picked cells are always bold; the coloured frame appears only under the difference
            // analysis.
            if (picked && framing) {
                p.setRenderHint(QPainter::Antialiasing, true);
                p.setPen(QPen(columnColour(c), 2));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(cell.adjusted(3, 2, -3, -2), 6, 6);
                // Antialiasing is switched on only for the frame, so texts and rules stay on whole
                // pixels.
                p.setRenderHint(QPainter::Antialiasing, false);
            }
            p.setFont(picked ? bold : plain);
            p.setPen(kTextColour);
            p.drawText(cell, Qt::AlignCenter, rows_.cellText(c, r));
        }
        p.setPen(QPen(kRuleColour, 1));
        // Each row's rule sits on its last pixel row.
        const int rule = int(top) + rowHeight_ - 1;
        p.drawLine(0, rule, viewport()->width(), rule);
    }
}

std::pair<int, size_t> TableData::cellAt(QPoint pos) const {
    const qint64 y = contentOffset() + pos.y();
    // Points above or left of the viewport give column -1.
    if (pos.x() < 0 || pos.y() < 0 || y < 0) return {-1, 0};
    const size_t row = size_t(y / rowHeight_);
    const int column = int(pos.x() / columnWidth());
    // With columnCount data columns plus the time column, an index equal to columnCount is still
    // the last data column.
    if (row >= rows_.rowCount() || column > rows_.columnCount()) return {-1, 0};
    return {column, row};
}

void TableData::mousePressEvent(QMouseEvent* event) {
    // A press by any other button is stored as (-1, -1), so its release is ignored.
    pressAt_ = event->button() == Qt::LeftButton ? event->position().toPoint() : QPoint(-1, -1);
}

void TableData::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || pressAt_.x() < 0) return;
    const auto [column, row] = cellAt(event->position().toPoint());
    // The press is mapped with the current scroll offset, like the release.
    const auto pressed = cellAt(pressAt_);
    pressAt_ = QPoint(-1, -1);
    // Only data cells, only while the difference analysis is chosen, and only a release on the
    // cell that was pressed. An empty cell past a column's end holds no value to pick.
    if (previousKieuPhantich_ != analysis::AnalysisKind::chenhLech || column < 1 ||
        pressed != std::pair(column, row))
        return;
    const int data = column - 1;
    // Rows past this column's own end have no value.
    if (row >= rows_.columnSize(data)) return;
    handleCellClick(rows_.columnKey(data), row, rows_.cellText(data, row));
}

ManhinhBang::ManhinhBang(SampleStream& stream, CambienStream& picks,
                         const QList<CambienHienthi>& channels, const ViewingState& viewing,
                         QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ManhinhBang"));
    const QSize window = screenSize();
    // Margins are 2 % of the screen size. Example: 1920 × 1080 gives 38 px at the sides and 21 px
    // at the top and bottom.
    const int side = int(window.width() * 0.02);
    const int edge = int(window.height() * 0.02);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(side, edge, side, edge);
    table_ = new TableData(stream, picks, channels, viewing);
    layout->addWidget(table_);
}

}  // namespace dolab::ui
