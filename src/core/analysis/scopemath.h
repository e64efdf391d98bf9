// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "analysis/scopetrigger.h"
#include "model/cambienhienthi.h"
#include "model/dulieucambien.h"

struct kiss_fftr_state;

namespace dolab {

/// One point of an oscilloscope trace: seconds from the start of the window, and the sample.
struct ChartData {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const ChartData&) const = default;
};

/// The figures of one evaluated window: minimum, maximum, RMS (mean not removed) and frequency.
struct ThongSo {
    double min = 0.0;
    double max = 0.0;
    double rms = 0.0;
    double freq = 0.0;
};

namespace scope {
/// Samples evaluated at once on an ordinary channel.
constexpr int kWindow = 200;
/// A sound channel collects this many samples and evaluates the first `kSoundWindow`.
constexpr int kSoundCollect = 512;
constexpr int kSoundWindow = 256;
/// The sound sensor streams its wave at 10 kHz whatever the sampling period.
constexpr double kSoundInterval = 0.0001;
constexpr double kSoundRate = 10000.0;
/// Horizontal span of a sound trace, in seconds.
constexpr double kSoundSpan = 0.0256;
constexpr int kFftSize = 8192;
/// The sensor whose wave is sampled at 10 kHz and whose frequency is read off a spectrum.
QString soundName();
}  // namespace scope

/// Frequency by zero crossings of the mean-free signal: (crossings ÷ 2) ÷ (n × dt). No threshold,
/// no hysteresis; a not-a-number sample never counts. Fewer than 2 samples give 0.
double tinhTanso(std::span<const double> samples, double dt);

/// A fixed 8192-point real FFT whose configuration (with its scratch memory) is allocated once.
/// Not thread-safe: one instance per thread.
class Spectrum8192 {
public:
    Spectrum8192();
    ~Spectrum8192();
    Spectrum8192(const Spectrum8192&) = delete;
    Spectrum8192& operator=(const Spectrum8192&) = delete;

    /// Transforms `input` (exactly 8192 values) and fills `magnitudes()` for bins 0 … 4096.
    void transform(const float* input);
    const std::vector<double>& magnitudes() const { return magnitudes_; }

    /// The mean-free samples, cut or zero-padded to 8192, transformed; the first bin of 1 … 4096
    /// with the largest magnitude.
    int peakBin(std::span<const double> samples);

private:
    struct Free {
        void operator()(kiss_fftr_state* cfg) const;
    };
    std::unique_ptr<kiss_fftr_state, Free> cfg_;
    std::vector<float> input_;
    std::vector<std::array<float, 2>> bins_;
    std::vector<double> magnitudes_;
};

/// Frequency of the spectrum's peak: peak bin × sampleRate ÷ 8192 (1.220703125 Hz per bin at
/// 10 kHz). Uses this thread's `Spectrum8192`.
double tinhTansoAmThanhFFT(std::span<const double> samples, double sampleRate);

/// Minimum, maximum and RMS of a window (frequency left 0). Empty: all 0.
ThongSo windowStats(std::span<const double> window);

/// Bounds of the Y-max slider by sensor name: first and second value of the sensor's row, 20 for
/// a sensor outside the table.
double getMin(const QString& sensorName);
double getYMax(const QString& sensorName);

/// The upper bound of the sensor's measuring range in the catalogue, when it has one above 1;
/// otherwise 20.
double catalogueYMax(const CambienHienthi& sensor);
/// The Y max a channel takes when `sensor` is chosen: the table's value for a sensor in it, the
/// catalogue's upper bound (`catalogueYMax`) for any other, so that a sensor outside the table
/// (sound intensity in dB, say) is not squeezed into ±20.
double yMaxForSensor(const CambienHienthi& sensor);

/// The range the Y-max slider of a channel covers: the table row of its sensor, 1 …
/// `catalogueYMax` for a sensor outside the table, 1 … 10 for an empty channel.
struct SliderRange {
    double min = 1.0;
    double max = 10.0;
};
SliderRange yMaxSliderRange(const std::optional<CambienHienthi>& sensor);
/// Slider position (0 … `steps`) that shows `value` on `range`, clamped.
int sliderStep(const SliderRange& range, double value, int steps = 10);
/// The value of slider position `step` of `steps`.
double sliderValue(const SliderRange& range, int step, int steps = 10);

/// One oscilloscope channel: its sensor, the drawn trace, the samples collected since its last
/// evaluation, its latest figures, the half-range of its vertical axis and its trigger.
struct KenhDaoDong {
    std::optional<CambienHienthi> cambien;
    QList<ChartData> diem;
    std::vector<double> mau;
    ThongSo thongSo;
    double yMax = 5.0;
    /// Set with `datTrigger`.
    TriggerSettings trigger;
    /// The trigger is on and the latest window found no crossing in time: it was drawn
    /// untriggered.
    bool autoTriggered = false;
    /// Seconds per sample of the latest window; 0 before the first.
    double windowDt = 0.0;
    /// Where the first collected sample, and the first sample of the latest window, stand among
    /// all the samples the channel has taken: the hold-off counts from the latter.
    qint64 bufferStart = 0;
    std::optional<qint64> lastWindowStart;

    /// Takes a batch of the channel's sensor type (matched by sensor name, so every device of
    /// that type feeds it) and evaluates a window once enough samples have come: a sound channel
    /// 256 samples at 10 kHz, with the spectrum peak as frequency; any other 200 at `periodMs`,
    /// by zero crossings. With the trigger off the window is the first 256 of 512 collected, or
    /// the first 200; with it on, the drawn window starts at the first crossing
    /// (`findWindowStart`) at least the hold-off after the previous window's start, while the
    /// figures stay those of the first window collected. The rest of the buffer is dropped.
    /// `runningNowMs` is the clock's time while a run goes (nothing otherwise): it times how
    /// long the channel has been flat. True when a window was evaluated.
    bool nhanLoMau(const DulieuCB& batch, int periodMs,
                   std::optional<qint64> runningNowMs = std::nullopt);
    /// Choosing the channel's own sensor again empties it; any other becomes its sensor. The trace
    /// is emptied either way; collected samples and figures stay.
    void chonCambien(const CambienHienthi& sensor);
    /// A new trigger: a crossing the old one was waiting for no longer counts.
    void datTrigger(const TriggerSettings& settings);
    /// A run started at `nowMs`: a flat stretch of an earlier run no longer counts; one from
    /// now on counts from now.
    void runStarted(qint64 nowMs);
    /// The sampling rate cannot show this channel's signal: its latest window had fewer than 8
    /// samples per period, or it has been flat for 2 s during the run. Never for sound, which
    /// has its own rate, nor for an empty channel.
    bool tanSoQuaThap() const;

private:
    /// Figures from `figures`, the trace from `drawn` (both one window long).
    void evaluate(std::span<const double> figures, std::span<const double> drawn, int periodMs,
                  bool sound);

    /// The crossing detector waits for a crossing at the first collected sample: it carries the
    /// signal's history over dropped samples, so that no crossing right after them is missed.
    bool armed_ = false;
    FlatWatch flat_;
    bool flatTooLong_ = false;
};

/// Horizontal range of the oscilloscope: 0 … 10 with no points, 0 … 0.0256 with a sound sensor on
/// either channel, else up to the later last x plus one sampling period.
double scopeXMax(const KenhDaoDong& k1, const KenhDaoDong& k2, int periodMs);

}  // namespace dolab
