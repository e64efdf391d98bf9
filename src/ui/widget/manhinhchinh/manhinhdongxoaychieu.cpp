// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/manhinhchinh/manhinhdongxoaychieu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "model/samplestream.h"
#include "state/appstate.h"
#include "util/clock.h"
#include "widget/manhinhchinh/bangdieukhien.h"
#include "widget/manhinhchinh/dongxoaychieuchart.h"

namespace dolab::ui {

// The panel receives the channels' current Y max values, and its changes come back through
// onYMaxChanged. Connections are made once the chart and panel exist, and rebuild draws the
// initial empty state.
Manhinhdongxoaychieu::Manhinhdongxoaychieu(SampleStream& stream, const AppState& state,
                                           Clock& clock, QWidget* parent)
    : QWidget(parent), state_(state), clock_(clock) {
    setObjectName(QStringLiteral("Manhinhdongxoaychieu"));
    row_ = new QHBoxLayout(this);
    // No margins here; the chart frame adds its own 8 px grey border around the chart.
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);

    chartFrame_ = new QWidget;
    chartFrame_->setObjectName(QStringLiteral("ScopeChartFrame"));
    chartFrame_->setAttribute(Qt::WA_StyledBackground);
    chartFrame_->setStyleSheet(QStringLiteral("#ScopeChartFrame { background: #EEEEEE; }"));
    auto* frameLayout = new QVBoxLayout(chartFrame_);
    frameLayout->setContentsMargins(8, 8, 8, 8);
    chart_ = new dongxoaychieu::LineChart;
    frameLayout->addWidget(chart_);
    row_->addWidget(chartFrame_);

    panel_ = new BangDieuKhien(*this, kenh1_.yMax, kenh2_.yMax,
                               [this](const YMaxChange& change) { onYMaxChanged(change); });
    // The chart frame is item 0 and the panel is item 1; relayout's stretch indices depend on this
    // order.
    row_->addWidget(panel_);
    relayout();

    connect(&stream, &SampleStream::message, this, &Manhinhdongxoaychieu::onBatch);
    connect(&streamAddSensor_, &CambienStream::added, this, &Manhinhdongxoaychieu::onChannelChosen);
    rebuild();
}

Manhinhdongxoaychieu::~Manhinhdongxoaychieu() = default;

void Manhinhdongxoaychieu::onBatch(const DulieuCB& batch) {
    // Reset messages carry no sensor name and leave the screen as it is.
    if (batch.datLai) return;
    // The sampling period is read from the settings on every batch, so a change takes effect with
    // the next batch. The time is passed to the channels only during a run.
    periodMs_ = state_.settings.tanSoLayMau;
    const std::optional<qint64> now =
        running_ ? std::optional<qint64>(clock_.nowMs()) : std::nullopt;
    // If either channel reports true, the whole chart and panel are rebuilt. Otherwise the panel
    // is refreshed only when the low-rate warning flips, and nothing is redrawn when neither
    // changes.
    const bool wasTooLow = rateTooLow();
    const bool first = kenh1_.nhanLoMau(batch, periodMs_, now);
    const bool second = kenh2_.nhanLoMau(batch, periodMs_, now);
    if (first || second)
        rebuild();
    else if (rateTooLow() != wasTooLow)
        panel_->refresh();
}

// The chosen sensor goes to the channel being chosen for; any value other than 1 or 2 ignores it.
void Manhinhdongxoaychieu::onChannelChosen(const CambienHienthi& sensor) {
    if (kenhDangChon_ == 1)
        kenh1_.chonCambien(sensor);
    else if (kenhDangChon_ == 2)
        kenh2_.chonCambien(sensor);
    else
        return;
    rebuild();
}

void Manhinhdongxoaychieu::onYMaxChanged(const YMaxChange& change) {
    if (change.kenh1YMax) kenh1_.yMax = *change.kenh1YMax;
    if (change.kenh2YMax) kenh2_.yMax = *change.kenh2YMax;
    // A level beyond the new axis could never be reached: it moves to the axis's end.
    for (KenhDaoDong* k : {&kenh1_, &kenh2_}) {
        // Example: yMax 5 moves a level of 7 to 5 and a level of −8 to −5. The absolute value
        // keeps the bound non-negative for clamp.
        const double bound = std::abs(k->yMax);
        if (std::abs(k->trigger.level) > bound) {
            TriggerSettings t = k->trigger;
            t.level = std::clamp(t.level, -bound, bound);
            k->datTrigger(t);
        }
    }
    // A zoomed view would keep showing a part of the old range beside the new Y max.
    chart_->resetZoom();
    rebuild();
}

void Manhinhdongxoaychieu::resetZoom() { chart_->resetZoom(); }

void Manhinhdongxoaychieu::setTrigger(int kenh, const TriggerSettings& settings) {
    // Any other channel number is ignored.
    if (kenh != 1 && kenh != 2) return;
    KenhDaoDong& k = kenh == 1 ? kenh1_ : kenh2_;
    TriggerSettings t = settings;
    const double bound = std::abs(k.yMax);
    t.level = std::clamp(t.level, -bound, bound);
    k.datTrigger(t);
    panel_->refresh();
}

void Manhinhdongxoaychieu::setRunning(bool running) {
    // Repeating the current state does nothing, so runStarted is sent once per start.
    if (running == running_) return;
    running_ = running;
    if (running) {
        kenh1_.runStarted(clock_.nowMs());
        kenh2_.runStarted(clock_.nowMs());
    }
    panel_->refresh();
}

void Manhinhdongxoaychieu::rebuild() {
    // The X width comes from both channels and the sampling period; setData applies the current
    // zoom to it.
    chart_->setData(kenh1_, kenh2_, scopeXMax(kenh1_, kenh2_, periodMs_));
    panel_->refresh();
}

void Manhinhdongxoaychieu::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Narrow windows give the panel 45 % of the width (at least 280 px) and the chart the rest;
// wide ones share the width four to one.
void Manhinhdongxoaychieu::relayout() {
    // Example: at 700 px the panel is fixed at 315 px; at 500 px, 225 is raised to 280. The wide
    // branch resets both width limits to undo setFixedWidth.
    const int w = width();
    if (w < 900) {
        panel_->setFixedWidth(qMax(280, int(w * 0.45)));
        row_->setStretch(0, 3);
        row_->setStretch(1, 0);
    } else {
        panel_->setMinimumWidth(0);
        panel_->setMaximumWidth(QWIDGETSIZE_MAX);
        row_->setStretch(0, 4);
        row_->setStretch(1, 1);
    }
}

ManhinhSongam::ManhinhSongam(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ManhinhSongam"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("song am"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

}  // namespace dolab::ui
