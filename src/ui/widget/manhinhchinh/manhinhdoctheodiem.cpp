// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/manhinhchinh/manhinhdoctheodiem.h"

#include <QEasingCurve>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/elevation.h"
#include "common/icons.h"
#include "common/screen.h"
#include "common/snackbar.h"
#include "model/samplestream.h"
#include "state/appstate.h"
#include "util/clock.h"
#include "util/numberformat.h"
#include "widget/manhinhchinh/doctheodiemchart.h"
#include "widget/popup/popupchonsodo.h"

namespace dolab::ui {
namespace {

// The number of empty rows the table starts with and returns to after every reset.
constexpr int kFreshRows = 5;
// The wait before the scroll to a new row, the scroll's duration, and its frame interval (16 ms,
// about 60 frames a second).
constexpr int kScrollDelayMs = 200;
constexpr int kScrollMs = 300;
constexpr int kFrameMs = 16;

// With coefficients, the value is sample × heso[0] + heso[1]. For example, heso {2, 1} turns a
// sample of 3 into 7. Without them, the raw sample is returned.
double converted(double sample, const CambienHienthi& sensor) {
    if (!sensor.heso) return sample;
    return sample * (*sensor.heso)[0] + (*sensor.heso)[1];
}

// A sensor named T with unit s gives "T (s)"; with no sensor, `none` is returned unchanged.
QString axisTitle(const std::optional<CambienHienthi>& sensor, const QString& none) {
    if (!sensor) return none;
    return sensor->name + QStringLiteral(" (") + sensor->donvi + QLatin1Char(')');
}

// A white card with rounded corners and a soft shadow.
QWidget* card(QWidget* content, const QString& name) {
    auto* c = new QWidget;
    c->setObjectName(name);
    // A plain QWidget paints a stylesheet background only with WA_StyledBackground. The "#name"
    // selector keeps the white fill and rounded corners from spreading to the card's children.
    c->setAttribute(Qt::WA_StyledBackground);
    c->setStyleSheet(QStringLiteral("#%1 { background: white; border-radius: 16px; }").arg(name));
    auto* layout = new QVBoxLayout(c);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(content);
    setElevation(c, 12, 2, 70);
    return c;
}

// Shared look of the panel's buttons: pointing-hand cursor, at least 36 px tall, and never
// auto-default.
QPushButton* panelButton(const QString& text) {
    auto* b = new QPushButton(text);
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(36);
    return b;
}

}  // namespace

/// The widgets of one table row.
struct ManhinhDocTheoDiem::RowCells {
    // `row` owns the two cells and the delete button through its layout, so deleting `row` deletes
    // them too; `x` and `y` are the row's two cells.
    QWidget* row = nullptr;
    QLineEdit* x = nullptr;
    QLineEdit* y = nullptr;
};

// The table panel must be built before resetRows, because resetRows fills rowsLayout_ and colours
// the rows. relayout needs both cards, and the stream is connected last so no batch arrives while
// the screen is half built.
ManhinhDocTheoDiem::ManhinhDocTheoDiem(SampleStream& stream, const AppState& state, Clock& clock,
                                       QWidget* parent)
    : QWidget(parent), stream_(stream), state_(state), clock_(clock) {
    setObjectName(QStringLiteral("ManhinhDocTheoDiem"));
    // Item 0 is the table card and item 1 is the chart card; relayout's stretch indices depend on
    // this order.
    row_ = new QHBoxLayout(this);
    tableCard_ = card(buildTablePanel(), QStringLiteral("BangDuLieu"));
    chart_ = new doctheodiem::ChartWidget;
    chartCard_ = card(chart_, QStringLiteral("BieuDo"));
    row_->addWidget(tableCard_);
    row_->addWidget(chartCard_);
    resetRows();
    relayout();
    connect(&stream_, &SampleStream::message, this, &ManhinhDocTheoDiem::onBatch);
}

// Only the RowCells structs are freed here; their row widgets are children of the rows container
// and are deleted by Qt along with it.
ManhinhDocTheoDiem::~ManhinhDocTheoDiem() {
    for (RowCells* c : cells_) delete c;
}

QWidget* ManhinhDocTheoDiem::buildTablePanel() {
    auto* panel = new QWidget;
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);

    auto* choosers = new QHBoxLayout;
    xButton_ = panelButton(QStringLiteral("Chọn cảm biến trục X"));
    yButton_ = panelButton(QStringLiteral("Chọn cảm biến trục Y"));
    connect(xButton_, &QPushButton::clicked, this, [this] { showPopupChonSodo(true); });
    connect(yButton_, &QPushButton::clicked, this, [this] { showPopupChonSodo(false); });
    choosers->addWidget(xButton_);
    choosers->addWidget(yButton_);
    col->addLayout(choosers);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(6, 0, 6, 0);
    for (const char* title : {"Trục X", "Trục Y"}) {
        auto* l = new QLabel(QString::fromUtf8(title));
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        header->addWidget(l, 1);
    }
    // This space stands in for the rows' delete-button column, so the two titles sit over the two
    // cells.
    header->addSpacing(32);
    col->addLayout(header);

    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("PointRows"));
    rows->setAttribute(Qt::WA_StyledBackground);
    rows->setStyleSheet(QStringLiteral("#PointRows { background: white; }"));
    rowsLayout_ = new QVBoxLayout(rows);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    // The trailing stretch keeps the rows packed at the top; appendRow inserts each row just
    // before it.
    rowsLayout_->addStretch(1);
    scroll_->setWidget(rows);
    col->addWidget(scroll_, 1);

    auto* actions = new QHBoxLayout;
    auto* add = panelButton(QStringLiteral("Thêm điểm"));
    auto* clearAll = panelButton(QStringLiteral("Xóa tất cả"));
    connect(add, &QPushButton::clicked, this, &ManhinhDocTheoDiem::confirmCurrentPoint);
    connect(clearAll, &QPushButton::clicked, this, &ManhinhDocTheoDiem::deleteAllPoints);
    actions->addWidget(add);
    actions->addWidget(clearAll);
    // The message of an empty "Thêm điểm" must not hide the buttons for its 4 s.
    SnackBar::keepClear(add);
    SnackBar::keepClear(clearAll);
    col->addLayout(actions);
    return panel;
}

// QList::value returns nullptr for an index out of range, so a bad row gives nullptr rather than a
// crash.
QLineEdit* ManhinhDocTheoDiem::xCell(int row) const {
    return cells_.value(row) ? cells_[row]->x : nullptr;
}
QLineEdit* ManhinhDocTheoDiem::yCell(int row) const {
    return cells_.value(row) ? cells_[row]->y : nullptr;
}
QWidget* ManhinhDocTheoDiem::rowWidget(int row) const {
    return cells_.value(row) ? cells_[row]->row : nullptr;
}

// --- rows -------------------------------------------------------------------------------------

void ManhinhDocTheoDiem::appendRow(XYPoint p) {
    // Appending keeps rows_ and cells_ the same length and order: index i in one is row i in the
    // other, and the chart is addressed with the same i.
    auto* cells = new RowCells;
    cells->row = new QWidget;
    cells->row->setObjectName(QStringLiteral("PointRow"));
    cells->row->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(cells->row);
    layout->setContentsMargins(6, 3, 6, 3);
    layout->setSpacing(6);
    for (QLineEdit** cell : {&cells->x, &cells->y}) {
        *cell = new QLineEdit;
        QFont f = (*cell)->font();
        f.setPixelSize(13);
        (*cell)->setFont(f);
        (*cell)->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        // Only the user's typing changes the chart: the live row's cells are rewritten by every
        // batch.
        connect(*cell, &QLineEdit::textEdited, this, [this, cells] { onCellEdited(cells); });
        layout->addWidget(*cell, 1);
    }
    auto* remove = new QToolButton;
    remove->setIcon(icon(QStringLiteral("delete"), QColor(0xF4, 0x43, 0x36), 20));
    remove->setAutoRaise(true);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setToolTip(QStringLiteral("Xóa"));
    // The index is looked up at click time, because deleting an earlier row shifts every later
    // index.
    connect(remove, &QToolButton::clicked, this,
            [this, cells] { deletePointRow(int(cells_.indexOf(cells))); });
    layout->addWidget(remove);
    // count() − 1 is the position of the trailing stretch, so the new row goes just above it.
    rowsLayout_->insertWidget(rowsLayout_->count() - 1, cells->row);
    rows_.append(p);
    cells_.append(cells);
}

// Deletes every row widget, then rebuilds kFreshRows rows of 0, 0 with the first one current. The
// chart is left alone; deleteAllPoints clears it before calling this.
void ManhinhDocTheoDiem::resetRows() {
    for (RowCells* c : cells_) {
        delete c->row;
        delete c;
    }
    cells_.clear();
    rows_.clear();
    for (int i = 0; i < kFreshRows; ++i) appendRow({0.0, 0.0});
    currentRow_ = 0;
    refreshRowColours();
}

void ManhinhDocTheoDiem::showRow(int index, XYPoint p) {
    // Indexes out of range are ignored.
    if (index < 0 || index >= rows_.size()) return;
    rows_[index] = p;
    const QString x = formatFixed(p.x, 2), y = formatFixed(p.y, 2);
    // A cell is rewritten only when its text would change, so an unchanged cell keeps its cursor
    // and selection. setText does not emit textEdited, so these writes never reach onCellEdited.
    if (cells_[index]->x->text() != x) cells_[index]->x->setText(x);
    if (cells_[index]->y->text() != y) cells_[index]->y->setText(y);
}

// The current row is light blue and the others alternate by index. For example, with row 2
// current: row 0 is white, row 1 grey, row 2 blue, row 3 grey.
void ManhinhDocTheoDiem::refreshRowColours() {
    for (int i = 0; i < cells_.size(); ++i) {
        const QString colour = i == currentRow_ ? QStringLiteral("#E3F2FD")
                               : i % 2 == 0     ? QStringLiteral("white")
                                                : QStringLiteral("#F5F5F5");
        cells_[i]->row->setStyleSheet(QStringLiteral("#PointRow { background: %1; }").arg(colour));
    }
}

// --- readings ---------------------------------------------------------------------------------

void ManhinhDocTheoDiem::onBatch(const DulieuCB& batch) {
    // Nothing happens until both axes have a sensor. A batch updates only the reading whose sensor
    // name it carries, using its first value converted, and an empty batch clears that reading. A
    // missing reading shows as 0: X = 1.5 with no Y shows 1.50 and 0.00.
    if (!cambienX_ || !cambienY_) return;
    if (batch.ten == cambienX_->name)
        currentX_ = batch.giatri.isEmpty()
                        ? std::nullopt
                        : std::optional<double>(converted(batch.giatri.first(), *cambienX_));
    if (batch.ten == cambienY_->name)
        currentY_ = batch.giatri.isEmpty()
                        ? std::nullopt
                        : std::optional<double>(converted(batch.giatri.first(), *cambienY_));
    showRow(currentRow_, {currentX_.value_or(0.0), currentY_.value_or(0.0)});
}

void ManhinhDocTheoDiem::confirmCurrentPoint() {
    // A point needs a reading from both sensors; otherwise a message is shown for 4000 ms and
    // nothing changes.
    if (!currentX_ || !currentY_) {
        SnackBar::show(QStringLiteral("Chưa có dữ liệu để thêm điểm"), 4000);
        return;
    }
    chart_->addPoint(*currentX_, *currentY_);
    showRow(currentRow_, {*currentX_, *currentY_});
    // Both readings are cleared, so the next point waits for fresh values from both sensors.
    // Moving past the last row appends one, which becomes current.
    ++currentRow_;
    currentX_.reset();
    currentY_.reset();
    if (currentRow_ >= rows_.size()) {
        appendRow({0.0, 0.0});
        currentRow_ = int(rows_.size()) - 1;
    }
    refreshRowColours();
    scrollToEndSoon();
}

// After 200 ms, a 16 ms timer eases the bar from its old value to the bar's maximum, read again on
// each frame. Example: at 150 ms, t = 0.5 and OutCubic gives 0.875, so the bar has covered 87.5 %
// of the way; the timer stops once t reaches 1. A QPointer stops both callbacks from touching a
// deleted screen, and a hidden table is not scrolled.
void ManhinhDocTheoDiem::scrollToEndSoon() {
    QPointer<ManhinhDocTheoDiem> self(this);
    clock_.singleShot(kScrollDelayMs, this, [self] {
        if (!self || !self->scroll_->isVisible()) return;
        QScrollBar* bar = self->scroll_->verticalScrollBar();
        const int from = bar->value();
        const qint64 start = self->clock_.nowMs();
        self->scrollTimer_ = self->clock_.start(kFrameMs, true, [self, bar, from, start] {
            if (!self) return;
            const double t =
                std::min(1.0, double(self->clock_.nowMs() - start) / double(kScrollMs));
            const double eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
            bar->setValue(from + int(std::lround((bar->maximum() - from) * eased)));
            if (t >= 1.0) self->scrollTimer_->stop();
        });
    });
}

// The row is found by its cells at edit time; its two texts are parsed into rows_[i] and into
// chart point i.
void ManhinhDocTheoDiem::onCellEdited(RowCells* cells) {
    const int i = int(cells_.indexOf(cells));
    if (i < 0) return;
    const XYPoint p{parseCell(cells->x->text()), parseCell(cells->y->text())};
    rows_[i] = p;
    chart_->updatePoint(i, p.x, p.y);
}

// Removes chart point, data and widgets at the same index. Deleting the last remaining row
// rebuilds the fresh rows. Otherwise the current row follows its own row: with row 3 current,
// deleting row 1 makes row 2 current, and an index past the end is clamped to the last row.
void ManhinhDocTheoDiem::deletePointRow(int index) {
    if (index < 0 || index >= rows_.size()) return;
    chart_->removePointAt(index);
    RowCells* cells = cells_.takeAt(index);
    rows_.removeAt(index);
    delete cells->row;
    delete cells;
    if (rows_.isEmpty()) {
        resetRows();
        return;
    }
    if (index < currentRow_) --currentRow_;
    currentRow_ = std::clamp(currentRow_, 0, int(rows_.size()) - 1);
    refreshRowColours();
}

void ManhinhDocTheoDiem::deleteAllPoints() {
    // The chart is emptied first; resetRows then rebuilds only the table.
    chart_->removeAllPoints();
    resetRows();
}

// --- sensors ----------------------------------------------------------------------------------

void ManhinhDocTheoDiem::showPopupChonSodo(bool xAxis) {
    // Any open chooser is closed first, so at most one is shown. The callbacks hold a QPointer
    // because the popup can outlive this screen.
    hidePopup();
    QPointer<ManhinhDocTheoDiem> self(this);
    auto* chooser = new PopupChonsodo(
        state_.channels.channels(), state_.viewing.storedRun(),
        [self] {
            if (self) self->hidePopup();
        },
        [self, xAxis](const CambienHienthi& c) {
            if (self) self->onSensorChosen(xAxis, c);
        },
        {});
    const QSize screen = screenSize();
    // The chooser is 60 % of the screen width below 900 px and 30 % above, and at most 40 % of the
    // screen height, never under 1 px. Example: on 800 × 600 it is 480 px wide and at most 240 px
    // tall.
    chooser->setFixedSize(qMax(1, int(screen.width() * (screen.width() < 900 ? 0.6 : 0.3))),
                          qMin(chooser->height(), qMax(1, int(screen.height() * 0.4))));
    auto* box = new QWidget;
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 12, 12, 12);
    boxLayout->addWidget(chooser);
    setElevation(chooser, 16, 3, 90);
    // The box is 24 px larger each way, leaving room for its 12 px margins around the chooser.
    box->setFixedSize(chooser->width() + 24, chooser->height() + 24);
    overlay_ = Overlay::open(this, box);
}

// overlay_ is a QPointer and is null once the overlay is gone, so closing twice does nothing.
void ManhinhDocTheoDiem::hidePopup() {
    if (overlay_) overlay_->close();
}

void ManhinhDocTheoDiem::onSensorChosen(bool xAxis, const CambienHienthi& sensor) {
    (xAxis ? cambienX_ : cambienY_) = sensor;
    (xAxis ? xButton_ : yButton_)->setText(sensor.name);
    // The rows stay; the next point overwrites row 0.
    currentRow_ = 0;
    // The chart is retitled and cleared for the new sensor pair, while the table rows keep their
    // values.
    refreshRowColours();
    chart_->setAxisTitles(axisTitle(cambienX_, QStringLiteral("Trục X")),
                          axisTitle(cambienY_, QStringLiteral("Trục Y")));
    chart_->clear();
}

// --- layout -----------------------------------------------------------------------------------

void ManhinhDocTheoDiem::resizeEvent(QResizeEvent* event) {
    // Relayout happens after the base handling, so width() is already the new width.
    QWidget::resizeEvent(event);
    relayout();
}

// Narrow windows give the table 45 % of the width (at least 250 px) and the chart the rest; wide
// ones share the width one to two.
void ManhinhDocTheoDiem::relayout() {
    // Example: at 600 px the table card is fixed at 270 px; at 500 px, 225 is raised to 250. In
    // the wide branch, both the minimum and the maximum width must be reset to undo setFixedWidth.
    const int w = width();
    const bool narrow = w < 900;
    const int m = narrow ? 8 : 16;
    row_->setContentsMargins(m, m, m, m);
    row_->setSpacing(m);
    if (narrow) {
        tableCard_->setFixedWidth(qMax(250, int(w * 0.45)));
        row_->setStretch(0, 0);
        row_->setStretch(1, 3);
    } else {
        tableCard_->setMinimumWidth(0);
        tableCard_->setMaximumWidth(QWIDGETSIZE_MAX);
        row_->setStretch(0, 1);
        row_->setStretch(1, 2);
    }
}

}  // namespace dolab::ui
