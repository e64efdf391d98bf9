// SPDX-License-Identifier: GPL-3.0-or-later

#include "analysis/scopemath.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace dolab {
namespace scope {
// Measures windows of sensor samples. KenhDaoDong gathers incoming batches in mau until a window
// is due, optionally shifts the drawn window to a trigger point, and then computes min, max and
// RMS with windowStats. Its frequency comes from zero crossings, or, for the sensor named by
// scope::soundName(), from the peak bin of a real FFT of scope::kFftSize points. The Y-max helpers
// look a sensor's name up in a fixed table and fall back to its catalogue range or to 20, and
// sliderStep and sliderValue map such a range onto integer slider steps. Channel state persists
// across calls, so chonCambien, datTrigger and runStarted reset the parts each of them
// invalidates.
QString soundName() { return QStringLiteral("Âm thanh"); }
}  // namespace scope

namespace {

double mean(std::span<const double> v) {
    // Returning 0 for an empty span means callers never divide by zero.
    if (v.empty()) return 0.0;
    return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
}

struct YMaxRow {
    const char* name;
    double min;
    double max;
};
// Bounds of the Y-max slider per sensor type; the maximum is also the Y max set on choosing it.
constexpr YMaxRow kGioiHanYMax[] = {
    {"Điện áp", 0.5, 24.0},
    {"Dòng điện", 0.1, 2.0},
    {"Âm thanh", 1.0, 10.0},
};

// A linear search that compares the decoded UTF-8 names exactly; it returns nullptr for a name not
// in the table, and each caller then uses its own fallback.
const YMaxRow* yMaxRow(const QString& name) {
    for (const YMaxRow& row : kGioiHanYMax)
        if (name == QString::fromUtf8(row.name)) return &row;
    return nullptr;
}

}  // namespace

// Counts sign changes of the mean-removed signal, with two crossings making one period over a span
// of n·dt. A sample exactly at the mean counts when reached but starts no crossing, so passing
// through zero counts once. Example: 100 samples at dt = 0.01 s with 10 crossings give 5 / 1 s = 5
// Hz.
double tinhTanso(std::span<const double> samples, double dt) {
    const std::size_t n = samples.size();
    if (n < 2) return 0.0;
    const double m = mean(samples);
    int count = 0;
    double prev = samples[0] - m;
    for (std::size_t i = 1; i < n; ++i) {
        const double cur = samples[i] - m;
        // Comparisons with NaN are false, so a missing sample never makes a crossing.
        if ((prev < 0 && cur >= 0) || (prev > 0 && cur <= 0)) ++count;
        prev = cur;
    }
    return (count / 2.0) / (double(n) * dt);
}

void Spectrum8192::Free::operator()(kiss_fftr_state* cfg) const { kiss_fftr_free(cfg); }

// bins_ holds kFftSize/2 + 1 complex values, the output length of a real FFT.
Spectrum8192::Spectrum8192()
    : cfg_(kiss_fftr_alloc(scope::kFftSize, 0, nullptr, nullptr)),
      input_(scope::kFftSize, 0.0f),
      bins_(scope::kFftSize / 2 + 1),
      magnitudes_(scope::kFftSize / 2 + 1, 0.0) {
    static_assert(sizeof(kiss_fft_cpx) == sizeof(std::array<float, 2>));
    // A failed allocation throws, so no object is left holding a null configuration.
    if (!cfg_) throw std::bad_alloc();
}

Spectrum8192::~Spectrum8192() = default;

void Spectrum8192::transform(const float* input) {
    // This cast of bins_'s storage to kiss_fft_cpx rests on the size check in the constructor.
    auto* out = reinterpret_cast<kiss_fft_cpx*>(bins_.data());
    kiss_fftr(cfg_.get(), input, out);
    for (std::size_t k = 0; k < bins_.size(); ++k) {
        const double re = out[k].r;
        const double im = out[k].i;
        magnitudes_[k] = std::sqrt(re * re + im * im);
    }
}

int Spectrum8192::peakBin(std::span<const double> samples) {
    // Longer input is cut to kFftSize, and shorter input is zero-padded after the mean is removed,
    // so bin 0 carries next to nothing.
    const std::size_t used = std::min<std::size_t>(samples.size(), scope::kFftSize);
    const double m = mean(samples.first(used));
    for (std::size_t i = 0; i < used; ++i) input_[i] = float(samples[i] - m);
    std::fill(input_.begin() + std::ptrdiff_t(used), input_.end(), 0.0f);
    transform(input_.data());
    // The search skips bin 0 and, with a strict >, keeps the lowest bin on ties.
    int best = 1;
    for (int k = 2; k <= scope::kFftSize / 2; ++k)
        if (magnitudes_[std::size_t(k)] > magnitudes_[std::size_t(best)]) best = k;
    return best;
}

double tinhTansoAmThanhFFT(std::span<const double> samples, double sampleRate) {
    // The configuration holds scratch memory: one per thread (only the UI thread uses it).
    thread_local Spectrum8192 spectrum;
    // Bin k stands for k·sampleRate/kFftSize Hz.
    return spectrum.peakBin(samples) * sampleRate / scope::kFftSize;
}

ThongSo windowStats(std::span<const double> window) {
    ThongSo s;
    if (window.empty()) return s;
    s.min = window[0];
    s.max = window[0];
    double squares = 0.0;
    for (double v : window) {
        // Once a NaN is seen, min and max stay NaN, because later values skip the else branch. The
        // sum of squares takes every value, so a NaN also makes the RMS NaN.
        if (std::isnan(v)) {
            s.min = s.max = std::numeric_limits<double>::quiet_NaN();
        } else if (!std::isnan(s.min)) {
            s.min = std::min(s.min, v);
            s.max = std::max(s.max, v);
        }
        squares += v * v;
    }
    s.rms = std::sqrt(squares / double(window.size()));
    return s;
}

double getMin(const QString& sensorName) {
    const YMaxRow* row = yMaxRow(sensorName);
    return row ? row->min : 20.0;
}

double getYMax(const QString& sensorName) {
    const YMaxRow* row = yMaxRow(sensorName);
    return row ? row->max : 20.0;
}

double catalogueYMax(const CambienHienthi& sensor) {
    // Uses the catalogue's upper bound, element 1, only when it is finite and above 1; otherwise
    // it returns 20.
    if (sensor.daido && std::isfinite((*sensor.daido)[1]) && (*sensor.daido)[1] > 1.0)
        return (*sensor.daido)[1];
    return 20.0;
}

double yMaxForSensor(const CambienHienthi& sensor) {
    return yMaxRow(sensor.name) ? getYMax(sensor.name) : catalogueYMax(sensor);
}

SliderRange yMaxSliderRange(const std::optional<CambienHienthi>& sensor) {
    // With no sensor the range is 1 to 10; an unlisted sensor gets 1 up to its catalogue maximum.
    if (!sensor) return {1.0, 10.0};
    if (!yMaxRow(sensor->name)) return {1.0, catalogueYMax(*sensor)};
    return {getMin(sensor->name), getYMax(sensor->name)};
}

int sliderStep(const SliderRange& range, double value, int steps) {
    const double span = range.max - range.min;
    // A zero, negative or NaN span, or a NaN value, gives step 0.
    if (!(span > 0) || std::isnan(value)) return 0;
    const double clamped = std::clamp(value, 0.0, range.max);
    // The value is clamped to [0, max] before scaling, and the step is clamped to [0, steps]. With
    // a range of 0.5 to 24, a value of 12.25 and 100 steps, 11.75/23.5·100 gives 50.
    return std::clamp(int(std::lround((clamped - range.min) / span * steps)), 0, steps);
}

double sliderValue(const SliderRange& range, int step, int steps) {
    return range.min + (range.max - range.min) * step / steps;
}

bool KenhDaoDong::nhanLoMau(const DulieuCB& batch, int periodMs,
                            std::optional<qint64> runningNowMs) {
    // Returns true only when a window was evaluated; a batch for another sensor, or any batch
    // while no sensor is chosen, is refused.
    if (!cambien || batch.ten != cambien->name) return false;
    mau.insert(mau.end(), batch.giatri.begin(), batch.giatri.end());
    const bool sound = batch.ten == scope::soundName();
    // A flat line at the fastest rate is a steady signal, not one the rate misses.
    if (runningNowMs && !sound && periodMs > scope::kFastestPeriodMs) {
        // The flat-line threshold scales with the current Y max.
        const double threshold = scope::kFlatShare * 2.0 * std::abs(yMax);
        batch.giatri.forEachSpan(
            [&](std::span<const double> part) { flat_.feed(part, threshold, *runningNowMs); });
        flatTooLong_ = flat_.flatFor(*runningNowMs, scope::kFlatMs);
    }
    const std::size_t n = sound ? scope::kSoundWindow : scope::kWindow;
    const double dt = sound ? scope::kSoundInterval : periodMs / 1000.0;

    std::size_t start = 0;
    if (trigger.edge == TriggerEdge::Off) {
        const std::size_t needed = sound ? scope::kSoundCollect : scope::kWindow;
        if (mau.size() < needed) return false;
        autoTriggered = false;
    } else {
        const double hysteresis = triggerHysteresis(yMax);
        // Samples before the hold-off's end start no window; they only prepare the detector.
        if (lastWindowStart) {
            const qint64 earliest = *lastWindowStart + holdOffSamples(trigger.holdOffMs, dt);
            const qint64 early = std::min<qint64>(earliest - bufferStart, qint64(mau.size()));
            if (early > 0) {
                const std::span<const double> skipped(mau.data(), std::size_t(early));
                armed_ = armedAfter(skipped, trigger.edge, trigger.level, hysteresis, armed_);
                mau.erase(mau.begin(), mau.begin() + early);
                bufferStart += early;
            }
        }
        const auto at = findWindowStart(mau, n, trigger.edge, trigger.level, hysteresis, armed_);
        if (!at) return false;
        start = at->index;
        autoTriggered = !at->triggered;
        // Arming is advanced over the whole buffer, which is cleared below, so the next batch
        // continues from the state after its last sample.
        armed_ = armedAfter(mau, trigger.edge, trigger.level, hysteresis, armed_);
    }
    // The trigger moves only the trace: the figures are those of the first window collected, as
    // without it.
    const std::span<const double> collected(mau);
    evaluate(collected.first(n), collected.subspan(start, n), periodMs, sound);
    // Records the run index of the drawn window's start for the next hold-off, then moves
    // bufferStart past every sample now discarded.
    lastWindowStart = bufferStart + qint64(start);
    bufferStart += qint64(mau.size());
    mau.clear();
    return true;
}

void KenhDaoDong::evaluate(std::span<const double> figures, std::span<const double> drawn,
                           int periodMs, bool sound) {
    const double dt = sound ? scope::kSoundInterval : periodMs / 1000.0;
    thongSo = windowStats(figures);
    // A microphone's noise multiplies zero crossings: sound is read off its spectrum.
    thongSo.freq = sound ? tinhTansoAmThanhFFT(figures, scope::kSoundRate) : tinhTanso(figures, dt);
    windowDt = dt;
    diem.clear();
    diem.reserve(qsizetype(drawn.size()));
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        // Drawn x values start at 0 for the window's first drawn sample and are given in seconds.
        const double x = sound ? double(i) * scope::kSoundInterval : periodMs * double(i) / 1000.0;
        diem.append({x, drawn[i]});
    }
}

void KenhDaoDong::chonCambien(const CambienHienthi& sensor) {
    // Choosing the sensor already shown deselects it. Either way, the trace and the flat-line
    // tracking restart.
    if (cambien && cambien->id == sensor.id)
        cambien.reset();
    else
        cambien = sensor;
    diem.clear();
    flat_.reset();
    flatTooLong_ = false;
}

void KenhDaoDong::datTrigger(const TriggerSettings& settings) {
    trigger = settings;
    // A new trigger disarms the detector, so arming reached under the old settings cannot fire at
    // the new level.
    armed_ = false;
    if (trigger.edge == TriggerEdge::Off) autoTriggered = false;
}

void KenhDaoDong::runStarted(qint64 nowMs) {
    flat_.start(nowMs);
    flatTooLong_ = false;
}

bool KenhDaoDong::tanSoQuaThap() const {
    // The sound sensor never reports too low a frequency. Any other sensor does after a long flat
    // line, or when the window holds too few samples per period.
    if (!cambien || cambien->name == scope::soundName()) return false;
    return flatTooLong_ || tooFewSamplesPerPeriod(thongSo.freq, windowDt);
}

double scopeXMax(const KenhDaoDong& k1, const KenhDaoDong& k2, int periodMs) {
    // Returns 10 when no channel has points, and the fixed sound span when either channel shows
    // sound. Otherwise it returns the later of the two last points plus one period.
    if (k1.diem.isEmpty() && k2.diem.isEmpty()) return 10.0;
    const auto isSound = [](const KenhDaoDong& k) {
        return k.cambien && k.cambien->name == scope::soundName();
    };
    if (isSound(k1) || isSound(k2)) return scope::kSoundSpan;
    const double last1 = k1.diem.isEmpty() ? 0.0 : k1.diem.last().x;
    const double last2 = k2.diem.isEmpty() ? 0.0 : k2.diem.last().x;
    return std::max(last1, last2) + periodMs / 1000.0;
}

}  // namespace dolab
