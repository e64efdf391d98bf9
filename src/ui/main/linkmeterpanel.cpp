// SPDX-License-Identifier: GPL-3.0-or-later

#include "main/linkmeterpanel.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "acquisition/linkmeter.h"
#include "common/elevation.h"
#include "common/icons.h"
#include "ultis/listcambien.h"

namespace dolab::ui {
namespace {

// Pixel widths of the seven columns in order, shared by the header and every device row so that
// their cells line up; makeRow indexes it by column.
constexpr int kWidths[] = {150, 100, 110, 90, 80, 70, 90};

// Rounds half away from zero before printing, so 2.5 reads "3" and −2.5 reads "−3".
QString whole(double v) { return QString::number(std::llround(v)); }

// Bytes as B, KB or MB with one decimal; never through the locale.
QString bytesText(double bytes) {
    // For example, 1536 bytes gives "1.5 KB" and 3 × 1024 × 1024 bytes gives "3.0 MB".
    if (bytes < 1024) return whole(bytes) + QStringLiteral(" B");
    if (bytes < 1024.0 * 1024.0) return QString::number(bytes / 1024.0, 'f', 1) + " KB";
    return QString::number(bytes / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

// Every cell gets a 13 px font and a fixed width so columns stay straight whatever the text.
// Vertical centring is always added to the caller's horizontal alignment.
QLabel* cellLabel(const QString& text, int width, bool bold, Qt::Alignment align) {
    auto* label = new QLabel(text);
    QFont f = label->font();
    f.setPixelSize(13);
    f.setBold(bold);
    label->setFont(f);
    label->setFixedWidth(width);
    label->setAlignment(align | Qt::AlignVCenter);
    return label;
}

}  // namespace

LinkMeterPanel::LinkMeterPanel(LinkMeter& meter, QWidget* parent) : QFrame(parent), meter_(meter) {
    setObjectName(QStringLiteral("LinkMeterPanel"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#LinkMeterPanel { background: white; border-radius: 10px; }"));
    setElevation(this, 16, 3, 90);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 10);
    col->setSpacing(4);

    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("LinkMeterBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    // Masking to the low 24 bits drops any alpha byte, and the field is padded to six hex digits:
    // a value of 0xFF00ABCD becomes "00abcd".
    bar->setStyleSheet(QStringLiteral("#LinkMeterBar { background: #%1; border-top-left-radius: "
                                      "10px; border-top-right-radius: 10px; }")
                           .arg(bangMau::xanhdatroi & 0xFFFFFF, 6, 16, QLatin1Char('0')));
    bar->setMinimumHeight(36);
    bar->setCursor(Qt::SizeAllCursor);
    // Lets eventFilter see the bar's presses and moves, which drag the whole panel.
    bar->installEventFilter(this);
    bar_ = bar;
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 4, 4, 4);
    auto* title = new QLabel(QStringLiteral("Đường truyền"));
    QFont tf = title->font();
    tf.setPixelSize(16);
    tf.setBold(true);
    title->setFont(tf);
    title->setStyleSheet(QStringLiteral("color: white;"));
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("LinkMeterClose"));
    close->setIcon(icon(QStringLiteral("close"), Qt::white, 20));
    close->setToolTip(QStringLiteral("Đóng"));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    // Closing only hides the panel, so it can be shown again. While hidden, meter updates are
    // skipped and showEvent catches up.
    connect(close, &QToolButton::clicked, this, &QWidget::hide);
    barRow->addWidget(title, 1);
    barRow->addWidget(close);
    col->addWidget(bar);

    // The header row is bold and word-wrapped. Its cells are not kept, since refresh never changes
    // them.
    col->addWidget(
        makeRow({QStringLiteral("Thiết bị"), QStringLiteral("Mẫu/s dự kiến"),
                 QStringLiteral("Mẫu/s nhận"), QStringLiteral("Thông báo/s"),
                 QStringLiteral("Byte/s"), QStringLiteral("Mất gói"), QStringLiteral("Lưu/phút")},
                true, nullptr));
    // Holds the device rows that refresh builds and replaces, between the header and the total.
    rowsBox_ = new QVBoxLayout;
    rowsBox_->setContentsMargins(0, 0, 0, 0);
    rowsBox_->setSpacing(0);
    col->addLayout(rowsBox_);
    empty_ = cellLabel(QStringLiteral("Chưa có lượt đo"), 300, false, Qt::AlignLeft);
    empty_->setContentsMargins(12, 4, 0, 4);
    col->addWidget(empty_);
    total_ = cellLabel(QString(), 400, true, Qt::AlignLeft);
    total_->setObjectName(QStringLiteral("LinkMeterTotal"));
    total_->setContentsMargins(12, 4, 0, 0);
    col->addWidget(total_);

    connect(&meter_, &LinkMeter::updated, this, [this] {
        // Updates that arrive while the panel is hidden are dropped here; showEvent refreshes on
        // showing.
        if (isVisible()) refresh();
    });
    refresh();
    adjustSize();
}

// The first column is left-aligned and the numbers are right-aligned. When `cells` is given, each
// label is appended in column order so refresh can later set its text by index.
QWidget* LinkMeterPanel::makeRow(const QStringList& texts, bool header, QList<QLabel*>* cells) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("LinkMeterRow"));
    row->setAttribute(Qt::WA_StyledBackground);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 3, 12, 3);
    line->setSpacing(6);
    for (int i = 0; i < texts.size(); ++i) {
        QLabel* cell =
            cellLabel(texts[i], kWidths[i], header, i == 0 ? Qt::AlignLeft : Qt::AlignRight);
        if (header) cell->setWordWrap(true);
        line->addWidget(cell);
        if (cells) cells->append(cell);
    }
    return row;
}

// Example: expected 100 on 3 channels reads "100 ×3", and received 95 with judged set reads "95
// (95%)". Without a name the device id is shown. Missing gaps read "—".
QStringList LinkMeterPanel::textsOf(const LinkReading& r) {
    const bool expects = r.expectedPerSecond > 0;
    QString expected = QStringLiteral("—");
    if (expects) {
        expected = whole(r.expectedPerSecond);
        if (r.channels > 1) expected += QStringLiteral(" ×") + QString::number(r.channels);
    }
    QString received = whole(r.receivedPerSecond);
    // The percentage needs a positive expected rate, which also keeps the division away from zero.
    if (expects && r.judged)
        received += QStringLiteral(" (") + whole(100 * r.receivedPerSecond / r.expectedPerSecond) +
                    QStringLiteral("%)");
    return {r.name.isEmpty() ? r.deviceId : r.name,
            expected,
            received,
            whole(r.notificationsPerSecond),
            whole(r.bytesPerSecond),
            r.gaps ? QString::number(*r.gaps) : QStringLiteral("—"),
            bytesText(r.storedBytesPerMinute)};
}

void LinkMeterPanel::setFalling(Row& row, bool falling) {
    // A new row starts with falling false and an empty style sheet, so its first call always
    // styles it. After that, an unchanged state is a no-op.
    if (row.falling == falling && !row.widget->styleSheet().isEmpty()) return;
    row.falling = falling;
    row.widget->setStyleSheet(
        falling ? QStringLiteral("#LinkMeterRow { background: %1; }").arg(fallingColor().name())
                : QStringLiteral("#LinkMeterRow { background: transparent; }"));
}

// Rows are rebuilt only when the device ids change, in content or in order. Otherwise the existing
// labels get new texts, so unchanged rows are not recreated on every update.
void LinkMeterPanel::refresh() {
    const std::vector<LinkReading>& readings = meter_.readings();
    QStringList ids;
    for (const LinkReading& r : readings) ids << r.deviceId;
    // ids_ starts empty, so an empty meter builds nothing and the first non-empty list builds
    // every row.
    if (ids != ids_) {
        for (Row& row : rows_) delete row.widget;
        rows_.clear();
        for (const LinkReading& r : readings) {
            Row row;
            row.widget = makeRow(textsOf(r), false, &row.cells);
            rowsBox_->addWidget(row.widget);
            // Shown now, not when the layout gets round to it, so that the size counts it.
            row.widget->show();
            rows_.push_back(row);
        }
        ids_ = ids;
    }
    // rows_ and readings match index for index here, because their id lists are equal.
    for (size_t i = 0; i < readings.size(); ++i) {
        const QStringList texts = textsOf(readings[i]);
        for (int c = 0; c < texts.size(); ++c) rows_[i].cells[c]->setText(texts[c]);
        setFalling(rows_[i], readings[i].falling);
    }
    empty_->setVisible(readings.empty());
    total_->setText(QStringLiteral("Cả lượt đo: ") + bytesText(meter_.storedBytesPerMinute()) +
                    QStringLiteral("/phút"));
    // Resizes the panel to fit the current number of rows and the empty notice.
    adjustSize();
}

// The title bar moves the panel within the window, out of the way of what the user looks at.
bool LinkMeterPanel::eventFilter(QObject* watched, QEvent* event) {
    // Only the title bar's events are handled, and only while the panel sits in a parent it can
    // move within.
    if (watched != bar_ || !parentWidget()) return QFrame::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton) return false;
        // Keeps the pointer's distance from the panel's position. For example, a press at (500,
        // 300) with the panel at (200, 100) stores (300, 200); a move to (520, 310) then asks for
        // (220, 110).
        grabOffset_ = e->globalPosition().toPoint() - pos();
        return true;
    }
    if (event->type() == QEvent::MouseMove) {
        const auto* e = static_cast<QMouseEvent*>(event);
        if (!(e->buttons() & Qt::LeftButton)) return false;
        moveWithin(e->globalPosition().toPoint() - grabOffset_);
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void LinkMeterPanel::moveWithin(QPoint topLeft) {
    const QWidget* window = parentWidget();
    if (!window) return;
    // The max keeps the upper bound at zero or above when the panel is wider than its window, and
    // the panel is then pinned to 0. With a window 800 wide and a panel 300 wide, x stays within 0
    // to 500, so 650 becomes 500.
    const int x = std::clamp(topLeft.x(), 0, std::max(0, window->width() - width()));
    const int y = std::clamp(topLeft.y(), 0, std::max(0, window->height() - height()));
    move(x, y);
}

void LinkMeterPanel::showEvent(QShowEvent* event) {
    // Shows readings that arrived while hidden before the panel appears.
    refresh();
    QFrame::showEvent(event);
}

QStringList LinkMeterPanel::rowTexts(int row) const {
    QStringList out;
    // at() throws std::out_of_range for a row outside 0 to rowCount() − 1.
    for (const QLabel* cell : rows_.at(size_t(row)).cells) out << cell->text();
    return out;
}

bool LinkMeterPanel::rowFalling(int row) const { return rows_.at(size_t(row)).falling; }

QString LinkMeterPanel::totalText() const { return total_->text(); }

}  // namespace dolab::ui
