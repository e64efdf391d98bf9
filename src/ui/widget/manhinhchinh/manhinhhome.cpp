// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/manhinhchinh/manhinhhome.h"

#include <QEasingCurve>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/icons.h"
#include "common/screen.h"
#include "main/functionbutton.h"
#include "ultis/listcambien.h"

namespace dolab::ui {
namespace manhinhhome {

// The widget is the painted box plus kMargin on every side, so the box grown to 105 % and its
// shadow still fit inside it. The animation only moves scale_; its valueChanged handler derives
// the shadow and repaints, so the layout never sees the growth.
FunctionButton::FunctionButton(QString label, QString iconName, std::function<void()> action,
                               int width, QWidget* parent)
    : QWidget(parent),
      label_(std::move(label)),
      iconName_(std::move(iconName)),
      action_(std::move(action)),
      buttonWidth_(width),
      shadow_(new QGraphicsDropShadowEffect(this)) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label_);
    // WA_Hover has Qt send hover events to the widget.
    setAttribute(Qt::WA_Hover);
    setButtonWidth(width);
    shadow_->setColor(QColor(0, 0, 0, 80));
    setGraphicsEffect(shadow_);
    animation_.setDuration(180);
    animation_.setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step re-derives the shadow from the new scale. At scale 1.025 the elevation
    // is round(4 + 0.025 / 0.05 × 4) = 6, which gives a blur of 15 and an offset of 3.
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        scale_ = v.toDouble();
        // Elevation follows the growth: 4 at rest, 8 at full size.
        const double e = elevation();
        shadow_->setBlurRadius(e * 2.5);
        shadow_->setOffset(0, e / 2);
        update();
    });
    // The resting shadow is set by hand because valueChanged has not fired yet. It is the lambda's
    // formula with elevation 4: blur 10, offset 2.
    shadow_->setBlurRadius(4 * 2.5);
    shadow_->setOffset(0, 2);
}

void FunctionButton::setButtonWidth(int width) {
    buttonWidth_ = width;
    // The buttonWidth_ assignment in the initializer list is repeated here so that later calls
    // also resize. For a width of 200 the widget becomes 228 × 158.
    setFixedSize(width + 2 * kMargin, kHeight + 2 * kMargin);
}

// This maps scale linearly onto elevation, 1.0 → 4 and 1.05 → 8, rounded to the nearest integer.
// Values between the two only occur while the animation runs.
int FunctionButton::elevation() const { return int(std::lround(4 + (scale_ - 1.0) / 0.05 * 4)); }

// The animation is stopped first and restarted from the current scale_, so leaving halfway through
// growing shrinks back from that point instead of jumping. Every run lasts the full 180 ms,
// however short the distance.
void FunctionButton::animateTo(double target) {
    animation_.stop();
    animation_.setStartValue(scale_);
    animation_.setEndValue(target);
    animation_.start();
}

void FunctionButton::enterEvent(QEnterEvent*) {
    hovered_ = true;
    animateTo(1.05);
}

void FunctionButton::leaveEvent(QEvent*) {
    hovered_ = false;
    animateTo(1.0);
}

void FunctionButton::click() {
    if (action_) action_();
}

void FunctionButton::mouseReleaseEvent(QMouseEvent* event) {
    // A left release counts only inside rect(), which includes the margin ring. Pressing and then
    // dragging off the widget cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click();
}

// The painter is scaled about the widget's centre, so the box grows evenly on all sides. At 1.05 a
// 200-wide box reaches 105 px from the centre, within the widget's 114 px half-width.
void FunctionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    p.translate(centre);
    p.scale(scale_, scale_);
    p.translate(-centre);
    // The drawn box leaves kMargin free on each side; only the box is painted, not the margin.
    const QRectF box(kMargin, kMargin, buttonWidth_, kHeight);
    QColor bg = argb(bangMau::xanhduongnhat);
    if (hovered_) bg.setAlphaF(0.88);
    QPainterPath path;
    path.addRoundedRect(box, 16, 16);
    p.fillPath(path, bg);

    const QColor fg = argb(bangMau::xanhnhat);
    const int icon = 42;
    // The label sits below the 16 px top padding, the 42 px icon and a 6 px gap, with 8 px insets
    // at the sides and bottom. For a 200-wide button it is 184 × 58.
    const QRect labelBox(int(box.left()) + 8, int(box.top()) + 16 + icon + 6, buttonWidth_ - 16,
                         kHeight - 16 - icon - 6 - 8);
    QFont base;
    base.setWeight(QFont::DemiBold);
    // The font is fitted to the label box's unscaled size, starting from a semi-bold base. The
    // painter's scale then enlarges the text along with the box.
    const QFont font = main::fittingFont(label_, labelBox.size(), 18, 12, 2, base);
    // The icon is centred horizontally on the box, 16 px below its top edge, and tinted with the
    // label colour.
    p.drawPixmap(QPointF(box.center().x() - icon / 2.0, box.top() + 16),
                 iconPixmap(iconName_, fg, icon));
    p.setFont(font);
    p.setPen(fg);
    p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, label_);
}

}  // namespace manhinhhome

// The buttons are children of area_ with no layout. relayout() positions them whenever area_ is
// resized, including its first sizing inside the scroll area.
ManhinhHome::ManhinhHome(std::function<void(ScreenId)> handleBocucSelected, QWidget* parent)
    : QWidget(parent) {
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("background: white;"));
    area_ = new QWidget;
    scroll->setWidget(area_);
    // The filter is what triggers relayout(); without it the buttons would stay at the origin.
    area_->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    struct Entry {
        const char* label;
        const char* icon;
        ScreenId screen;
    };
    // The array order is the button order. relayout() places the buttons left to right, row by
    // row.
    const Entry entries[] = {
        {"Đọc dữ liệu tự động", "autorenew", ScreenId::Layout1},
        {"Đọc dữ liệu theo điểm", "fiber_manual_record", ScreenId::PointReading},
        {"Dao động ký", "flash_on", ScreenId::Oscilloscope}};
    for (const Entry& e : entries) {
        // The screen is copied into each lambda, so every button reports its own screen to the
        // shared handler.
        const ScreenId screen = e.screen;
        buttons_ << new manhinhhome::FunctionButton(
            QString::fromUtf8(e.label), QString::fromLatin1(e.icon),
            [handleBocucSelected, screen] { handleBocucSelected(screen); }, 200, area_);
    }
}

// Only resizes of area_ trigger a relayout. The event is passed on unconsumed.
bool ManhinhHome::eventFilter(QObject* watched, QEvent* event) {
    if (watched == area_ && event->type() == QEvent::Resize) relayout();
    return QWidget::eventFilter(watched, event);
}

// A centred wrap: as many buttons per row as fit, rows centred, 32 px apart both ways.
void ManhinhHome::relayout() {
    // The width depends on the window size, not on area_. A 500 px window gives 400 px buttons;
    // anything from 600 px up gives 200.
    const int windowWidth = screenSize().width();
    const int w = windowWidth < 600 ? int(windowWidth * 0.8) : 200;
    // Each widget already carries 14 px of margin on each side, so a 4 px widget gap leaves the
    // visible boxes 32 px apart.
    const int gap = 32 - 2 * manhinhhome::FunctionButton::kMargin;
    for (auto* b : buttons_) b->setButtonWidth(w);
    // setButtonWidth just gave every button the same size, so the first one stands for all.
    // first() needs a non-empty list, and the constructor adds three buttons.
    const int cellW = buttons_.first()->width();
    const int cellH = buttons_.first()->height();
    // Clamping avail to at least one cell keeps perRow at 1 or more and keeps x from going
    // negative.
    const int avail = qMax(cellW, area_->width());
    // For example, an 800 px area with 228 px cells gives (800 + 4) / (228 + 4) = 3 per row. That
    // row is 692 wide and starts at x = 54.
    const int perRow = qMax(1, (avail + gap) / (cellW + gap));
    // This is a ceiling division: 3 buttons at 2 per row make 2 rows.
    const int rows = int((buttons_.size() + perRow - 1) / perRow);
    const int totalH = rows * cellH + (rows - 1) * gap;
    // The minimum height lets the scroll area scroll once the rows are taller than the view.
    area_->setMinimumHeight(totalH);
    // The rows are centred vertically when there is room; otherwise they start at the top.
    int y = qMax(0, (area_->height() - totalH) / 2);
    for (int r = 0; r < rows; ++r) {
        const int first = r * perRow;
        // The last row may hold fewer buttons; it is centred on its own width.
        const int n = qMin(perRow, int(buttons_.size()) - first);
        const int rowW = n * cellW + (n - 1) * gap;
        int x = (avail - rowW) / 2;
        for (int i = 0; i < n; ++i) {
            buttons_[first + i]->move(x, y);
            x += cellW + gap;
        }
        y += cellH + gap;
    }
}

}  // namespace dolab::ui
