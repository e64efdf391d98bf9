// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include "analysis/scopemath.h"
#include "model/cambienstream.h"

class QHBoxLayout;

namespace dolab {
class SampleStream;
struct AppState;
}  // namespace dolab

namespace dolab::ui {

class BangDieuKhien;
namespace dongxoaychieu {
class LineChart;
}

/// A change of the channels' vertical half-ranges; an absent value keeps the old one.
struct YMaxChange {
    std::optional<double> kenh1YMax;
    std::optional<double> kenh2YMax;
};

/// The oscilloscope: two channels ("Kênh 1", "Kênh 2"), each bound to a sensor type chosen from
/// the connected channels, drawn as the waveform of their latest window of samples with its
/// minimum, maximum, RMS and frequency, beside the control panel. It listens to the main sample
/// stream and never starts or stops a run; run control streams the oscilloscope's batches while
/// this screen is shown.
class Manhinhdongxoaychieu : public QWidget {
    Q_OBJECT
public:
    /// `state` gives the connected channels and the sampling period; it outlives the screen.
    Manhinhdongxoaychieu(SampleStream& stream, const AppState& state, QWidget* parent = nullptr);
    const AppState& state() const { return state_; }
    ~Manhinhdongxoaychieu() override;

    const KenhDaoDong& kenh(int n) const { return n == 1 ? kenh1_ : kenh2_; }
    int kenhDangChon() const { return kenhDangChon_; }
    void setKenhDangChon(int n) { kenhDangChon_ = n; }
    /// The channels the chooser marks as shown; stays empty, so every channel can be picked.
    const QList<CambienHienthi>& loaiTruKenh() const { return loaiTruKenh_; }
    CambienStream& streamAddSensor() { return streamAddSensor_; }

    /// New vertical half-ranges (the slider moved, a sensor was chosen): the axes are set
    /// again from them, leaving any zoom or pan.
    void onYMaxChanged(const YMaxChange& change);
    /// Leaves the chart's zoom and pan: the axes show each channel's Y max again.
    void resetZoom();

    dongxoaychieu::LineChart* chart() const { return chart_; }
    BangDieuKhien* panel() const { return panel_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    const AppState& state_;
    void onBatch(const DulieuCB& batch);
    void onChannelChosen(const CambienHienthi& sensor);
    void rebuild();
    void relayout();

    CambienStream streamAddSensor_;
    QList<CambienHienthi> loaiTruKenh_;
    KenhDaoDong kenh1_;
    KenhDaoDong kenh2_;
    int kenhDangChon_ = 0;
    QHBoxLayout* row_;
    QWidget* chartFrame_;
    dongxoaychieu::LineChart* chart_;
    BangDieuKhien* panel_;
};

/// The sound-wave screen, not built yet: it shows only "song am".
class ManhinhSongam : public QWidget {
    Q_OBJECT
public:
    explicit ManhinhSongam(QWidget* parent = nullptr);
};

}  // namespace dolab::ui
