// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/manhinhchinh/manhinhdongxoaychieu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>

#include "model/samplestream.h"
#include "state/appstate.h"
#include "widget/manhinhchinh/bangdieukhien.h"
#include "widget/manhinhchinh/dongxoaychieuchart.h"

namespace dolab::ui {

Manhinhdongxoaychieu::Manhinhdongxoaychieu(SampleStream& stream, const AppState& state,
                                           QWidget* parent)
    : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("Manhinhdongxoaychieu"));
    row_ = new QHBoxLayout(this);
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
    const int period = state_.settings.tanSoLayMau;
    const bool first = kenh1_.nhanLoMau(batch, period);
    const bool second = kenh2_.nhanLoMau(batch, period);
    if (first || second) rebuild();
}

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
    // A zoomed view would keep showing a part of the old range beside the new Y max.
    chart_->resetZoom();
    rebuild();
}

void Manhinhdongxoaychieu::resetZoom() { chart_->resetZoom(); }

void Manhinhdongxoaychieu::rebuild() {
    chart_->setData(kenh1_, kenh2_, scopeXMax(kenh1_, kenh2_, state_.settings.tanSoLayMau));
    panel_->refresh();
}

void Manhinhdongxoaychieu::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Narrow windows give the panel 45 % of the width (at least 280 px) and the chart the rest;
// wide ones share the width four to one.
void Manhinhdongxoaychieu::relayout() {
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
