// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/manhinhdothi.h"

#include <QGestureEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QScrollArea>
#include <QStyleHints>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "common/icons.h"
#include "model/cambienstream.h"
#include "model/samplestream.h"
#include "state/viewingstate.h"
#include "util/clock.h"
#include "widget/kieuhienthi/chartvectorpainter.h"
#include "widget/kieuhienthi/manhinhsododothi.h"

namespace dolab::ui {
namespace manhinhdothi {

using namespace dolab::chart;

ChartCanvas::ChartCanvas(ChartModel& model, const ViewingState& viewing, QWidget* parent)
    : QWidget(parent),
      model_(model),
      viewing_(viewing),
      press_(QGuiApplication::styleHints()->startDragDistance()) {
    // Qt skips clearing the widget before painting, since every frame covers the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Touch-screen pinches arrive as `QPinchGesture`; touchpad pinches come as native gestures,
    // both caught in `event`.
    grabGesture(Qt::PinchGesture);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(1, 1);
}

void ChartCanvas::resizeEvent(QResizeEvent* event) {
    // `laidOut` is emitted only on the first resize, when the canvas first has a size; `LineChart`
    // waits for it to place limit lines.
    const bool first = !hasLayout_;
    hasLayout_ = true;
    // Any resize forces the cached frame to be redrawn.
    dirty_ = true;
    QWidget::resizeEvent(event);
    if (first) emit laidOut();
}

void ChartCanvas::paintEvent(QPaintEvent*) {
    const int period = model_.periodMs(viewing_.shownPeriodMs());
    // The vector path paints straight onto the widget every time, without the cached image.
    if (vectorOutput_) {
        QPainter p(this);
        paintChartVector(p, model_, size(), period);
        return;
    }
    framePending_ = false;
    const qreal dpr = devicePixelRatioF();
    const QSize pixels(qRound(width() * dpr), qRound(height() * dpr));
    // The image follows the size in device pixels, e.g. 400 × 300 at a ratio of 1.5 gives 600 ×
    // 450.
    if (image_.size() != pixels || image_.devicePixelRatio() != dpr) {
        // Opaque (every frame is painted on white): the frame is then copied to the window line
        // by line instead of blended pixel by pixel.
        image_ = QImage(pixels, QImage::Format_RGB32);
        image_.setDevicePixelRatio(dpr);
        dirty_ = true;
    }
    // A widget of zero size gives a null image, and nothing is drawn.
    if (image_.isNull()) return;
    // The chart is redrawn into the image only when marked dirty or the period changed; otherwise
    // the last frame is copied as it is.
    if (dirty_ || period != paintedPeriod_) {
        painter_.paint(image_, model_, period);
        dirty_ = false;
        paintedPeriod_ = period;
    }
    QPainter p(this);
    p.drawImage(QPointF(0, 0), image_);
}

bool ChartCanvas::event(QEvent* event) {
    // Both gesture kinds are consumed here and not passed to `QWidget`.
    if (event->type() == QEvent::Gesture) {
        gestureEvent(static_cast<QGestureEvent*>(event));
        return true;
    }
    if (event->type() == QEvent::NativeGesture) {
        nativeGestureEvent(static_cast<QNativeGestureEvent*>(event));
        return true;
    }
    return QWidget::event(event);
}

void ChartCanvas::wheelEvent(QWheelEvent* event) {
    const QPoint angle = event->angleDelta(), pixels = event->pixelDelta();
    // A purely horizontal wheel event is ignored, so it goes on to the parent widget.
    if (angle.y() == 0 && pixels.y() == 0) {
        event->ignore();
        return;
    }
    // `wheelDelta` combines the two deltas; the cursor position anchors the change.
    model_.wheel(ChartView::wheelDelta(angle.y(), pixels.y()), event->position(), area());
    event->accept();
}

void ChartCanvas::mousePressEvent(QMouseEvent* event) {
    // Presses are ignored during a pinch, so mouse events made from touches don't start a drag.
    if (event->button() != Qt::LeftButton || pinching_) return;
    press_.press(event->position());
}

void ChartCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (pinching_) return;
    // The drag starts from the press point, not from where the threshold was crossed; a factor of
    // 1 means the move alone drives the current mode.
    switch (press_.move(event->position())) {
        case PressTracker::Event::dragStarted:
            model_.scaleStart(press_.start());
            model_.scaleUpdate(event->position(), 1, area());
            break;
        case PressTracker::Event::dragMoved:
            model_.scaleUpdate(event->position(), 1, area());
            break;
        case PressTracker::Event::none:
            break;
    }
}

void ChartCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Read before `release`, which ends the press.
    const bool dragging = press_.dragging();
    const bool tap = press_.release();
    if (dragging) model_.scaleEnd();
    // A tap during a pinch is dropped.
    if (tap && !pinching_) emit tapped(event->position());
}

void ChartCanvas::gestureEvent(QGestureEvent* event) {
    auto* pinch = static_cast<QPinchGesture*>(event->gesture(Qt::PinchGesture));
    if (!pinch) return;
    const QPointF centre = mapFromGlobal(pinch->centerPoint());
    switch (pinch->state()) {
        case Qt::GestureStarted:
            // A pinch replaces whatever the first finger had started.
            if (press_.dragging()) model_.scaleEnd();
            press_.release();
            pinching_ = true;
            model_.scaleStart(centre);
            break;
        case Qt::GestureUpdated:
            // `totalScaleFactor` is measured from the start of the pinch, matching `scaleStart`
            // there.
            if (pinching_) model_.scaleUpdate(centre, pinch->totalScaleFactor(), area());
            break;
        // Covers both a finished and a cancelled pinch.
        default:
            if (pinching_) model_.scaleEnd();
            pinching_ = false;
            break;
    }
    event->accept(pinch);
}

void ChartCanvas::nativeGestureEvent(QNativeGestureEvent* event) {
    // Touchpad pinch: each zoom event carries an increment of the scale.
    switch (event->gestureType()) {
        case Qt::BeginNativeGesture:
            // Zooming begins only at the first zoom event, so a gesture without zoom never calls
            // `scaleStart` or `scaleEnd`.
            nativeZooming_ = false;
            break;
        case Qt::ZoomNativeGesture:
            if (!nativeZooming_) {
                nativeZooming_ = true;
                nativeScale_ = 1;
                model_.scaleStart(event->position());
            }
            // Increments multiply, e.g. two events of 0.1 give 1.1 × 1.1 = 1.21; updates are
            // skipped while the product is not positive.
            nativeScale_ *= 1 + event->value();
            if (nativeScale_ > 0) model_.scaleUpdate(event->position(), nativeScale_, area());
            break;
        case Qt::EndNativeGesture:
            if (nativeZooming_) model_.scaleEnd();
            nativeZooming_ = false;
            break;
        default:
            break;
    }
    event->accept();
}

namespace {

QToolButton* toolButton(const QString& iconName, const QString& tip, bool checkable) {
    auto* b = new QToolButton;
    // Icons are drawn grey at 22 px.
    b->setIcon(icon(iconName, QColor(0x42, 0x42, 0x42), 22));
    b->setIconSize(QSize(22, 22));
    b->setToolTip(tip);
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    b->setFixedSize(34, 34);
    // Clicking a button does not take keyboard focus.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

}  // namespace

LineChart::LineChart(SampleStream& stream, const QList<CambienHienthi>& channels,
                     const ViewingState& viewing, QWidget* parent)
    : QWidget(parent), viewing_(viewing), model_(&viewing) {
    // A checked button stays blue even under the mouse.
    setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 6px; background: transparent; }"
                       "QToolButton:checked { background: #91BFE3; }"
                       "QToolButton:hover { background: #DDDDDD; }"
                       "QToolButton:checked:hover { background: #91BFE3; }"));

    // Toolbar: the three modes, reset view, fit all, follow live and the channel count.
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(4);
    // The int value of each mode indexes `modeButtons_`, and `refreshToolbar` compares the view's
    // mode with indices 0 to 2.
    const struct {
        Mode mode;
        const char* icon;
        const char* tip;
    } modes[] = {{Mode::pan, "open_with", "pan"},
                 {Mode::zoomX, "swap_horiz", "zoomX"},
                 {Mode::zoomY, "vertical_align_center", "zoomY"}};
    for (const auto& m : modes) {
        QToolButton* b = toolButton(QString::fromLatin1(m.icon), QString::fromLatin1(m.tip), true);
        const Mode mode = m.mode;
        // `mode` is copied into the lambda, since `m` goes out of scope after the loop.
        connect(b, &QToolButton::clicked, this, [this, mode] { model_.setMode(mode); });
        modeButtons_[int(mode)] = b;
        row->addWidget(b);
    }
    reset_ = toolButton(QStringLiteral("refresh"), QStringLiteral("reset"), false);
    fit_ = toolButton(QStringLiteral("zoom_out_map"), QStringLiteral("fit (F)"), false);
    follow_ = toolButton(QStringLiteral("play_arrow"), QStringLiteral("follow (L)"), true);
    connect(reset_, &QToolButton::clicked, &model_, &ChartModel::resetView);
    connect(fit_, &QToolButton::clicked, &model_, &ChartModel::zoomFitAll);
    connect(follow_, &QToolButton::clicked, &model_, &ChartModel::toggleFollowLive);
    row->addWidget(reset_);
    row->addWidget(fit_);
    row->addWidget(follow_);
    row->addSpacing(8);
    sensors_ = new QLabel;
    sensors_->setStyleSheet(QStringLiteral("font-size: 14px; color: #212121;"));
    row->addWidget(sensors_);
    row->addStretch(1);
    // In a narrow pane the toolbar scrolls sideways instead of squeezing its buttons; its height
    // is fixed at 40 px.
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(bar);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFixedHeight(40);

    canvas_ = new ChartCanvas(model_, viewing_, this);
    legend_ = new SodoDothi(channels, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scroll);
    layout->addWidget(canvas_, 1);
    layout->addWidget(legend_);

    connect(&model_, &ChartModel::legendUpdate, legend_, &SodoDothi::onLegendUpdate);
    // Every model change asks for a new frame and brings the toolbar's checked states and count up
    // to date.
    connect(&model_, &ChartModel::changed, this, [this] {
        canvas_->requestFrame();
        refreshToolbar();
    });
    connect(canvas_, &ChartCanvas::tapped, this, [this](QPointF pos) {
        // Taps only count while an analysis kind other than none is chosen; they go on through
        // `tapChart` to `onTapChart`.
        if (model_.kieuPhantich() != analysis::AnalysisKind::none) emit tapChart(pos);
    });
    connect(this, &LineChart::tapChart, this, &LineChart::onTapChart);
    connect(canvas_, &ChartCanvas::laidOut, this, [this] {
        // Limit lines put off because the canvas had no size yet are placed as soon as it has one.
        if (!limitLinesPending_) return;
        limitLinesPending_ = false;
        model_.updateLimitLines(periodMs());
    });

    // The model is started with the pane's channels before the stream is connected, so no batch
    // reaches it earlier.
    model_.start(channels);
    connect(&stream, &SampleStream::message, &model_, &ChartModel::onMessage);
    refreshToolbar();
}

QToolButton* LineChart::modeButton(Mode mode) const { return modeButtons_[int(mode)]; }

void LineChart::addSensor(const CambienHienthi& c) { model_.pick(c); }

void LineChart::showComparison(const std::vector<chart::comparison::Series>& series,
                               int basePeriodMs) {
    model_.showComparison(series, basePeriodMs);
    refreshToolbar();
}

void LineChart::setKieuPhantich(analysis::AnalysisKind kind) {
    model_.setKieuPhantich(kind);
    // The cursors go where the plot shows the time span once it has been laid out.
    Clock::system().singleShot(0, this, [this] {
        limitLinesPending_ = !canvas_->hasLayout();
        if (!limitLinesPending_) model_.updateLimitLines(periodMs());
    });
}

void LineChart::setCurveModel(analysis::CurveModel model) {
    model_.setCurveModel(model, periodMs());
}

void LineChart::onTapChart(QPointF pos) {
    const PlotGeometry area = canvas_->area();
    // A plot 10 px wide or less takes no tap.
    if (area.plotWidth() <= 10) return;  // no plot to point at
    // Only the x position and the canvas's full width are passed on.
    model_.onTapChart(pos.x(), area.width, periodMs());
}

void LineChart::refreshToolbar() {
    // Called for every batch: the text is built only when the count changed.
    if (model_.seriesCount() != shownSeriesCount_) {
        shownSeriesCount_ = model_.seriesCount();
        sensors_->setText(QStringLiteral("sensors: ") + QString::number(shownSeriesCount_));
    }
    // Each mode button's checked state follows the model's mode, however it was changed.
    for (int i = 0; i < 3; ++i) modeButtons_[i]->setChecked(int(model_.view().mode) == i);
    follow_->setChecked(model_.view().followLive);
}

}  // namespace manhinhdothi

ManhinhDothi::ManhinhDothi(SampleStream& stream, CambienStream& picks,
                           const QList<CambienHienthi>& channels, const ViewingState& viewing,
                           QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ManhinhDothi"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    chart_ = new manhinhdothi::LineChart(stream, channels, viewing, this);
    layout->addWidget(chart_);
    // Picks in the pane go to the chart's model through `addSensor`.
    connect(&picks, &CambienStream::added, chart_, &manhinhdothi::LineChart::addSensor);
    // The model's difference results are passed on as this widget's own `diemcat` signal.
    connect(&chart_->model(), &chart::ChartModel::diemcat, this, &ManhinhDothi::diemcat);
}

void ManhinhDothi::setKieuPhantich(analysis::AnalysisKind kind) { chart_->setKieuPhantich(kind); }

void ManhinhDothi::setCurveModel(analysis::CurveModel model) { chart_->setCurveModel(model); }

}  // namespace dolab::ui
