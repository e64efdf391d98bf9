// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include "analysis/scopemath.h"
#include "model/cambienstream.h"

class QHBoxLayout;

namespace dolab {
class Clock;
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
/// this screen is shown. Each channel may start its windows at a crossing of a level (its
/// trigger), and the panel says when the sampling rate cannot show the signals.
class Manhinhdongxoaychieu : public QWidget {
    Q_OBJECT
public:
    /// `state` gives the connected channels and the sampling period; `clock` times how long a
    /// channel has been flat during a run. Both outlive the screen.
    Manhinhdongxoaychieu(SampleStream& stream, const AppState& state, Clock& clock,
                         QWidget* parent = nullptr);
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
    /// The trigger of channel `kenh` (1 or 2); its level is kept within the channel's axis.
    void setTrigger(int kenh, const TriggerSettings& settings);
    /// Whether a run is going (run control's state): a channel counts as flat only during a run.
    void setRunning(bool running);
    bool running() const { return running_; }
    /// The sampling rate cannot show a channel's signal: the panel says so.
    bool rateTooLow() const { return kenh1_.tanSoQuaThap() || kenh2_.tanSoQuaThap(); }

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

    Clock& clock_;
    bool running_ = false;
    /// The sampling period of the latest batch, in ms: the trace's time step.
    int periodMs_ = 100;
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
