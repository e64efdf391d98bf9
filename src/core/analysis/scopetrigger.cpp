// SPDX-License-Identifier: GPL-3.0-or-later

#include "analysis/scopetrigger.h"

#include <algorithm>
#include <cmath>

#include "util/numberformat.h"

namespace dolab {

namespace scope {
QString rateTooLowText() {
    return QStringLiteral("Tần số lấy mẫu quá thấp để thấy tín hiệu — chọn 1000 Hz trong Cài đặt");
}
}  // namespace scope

// With `kLevelSteps` 200 the middle position 100 is level 0; for example, step 150 at a `yMax` of
// 5 gives 5 × 50 ÷ 100 = 2.5, and step 0 gives −5.
double levelAtStep(double yMax, int step) {
    return yMax * double(step - kLevelSteps / 2) / double(kLevelSteps / 2);
}

int stepForLevel(double yMax, double level) {
    // A `yMax` that is zero, negative or NaN, or a NaN level, puts the slider in the middle (level
    // 0).
    if (!(yMax > 0) || std::isnan(level)) return kLevelSteps / 2;
    // This inverts `levelAtStep`: 2.5 at a `yMax` of 5 gives 0.5 × 100 + 100 = 150, and a level
    // beyond ±`yMax` is clamped to an end of the slider.
    const double at = level / yMax * (kLevelSteps / 2) + kLevelSteps / 2;
    return int(std::lround(std::clamp(at, 0.0, double(kLevelSteps))));
}

// For example, a `yMax` of 5 gives 0.02 × 2 × 5 = 0.2; the absolute value keeps the band positive.
double triggerHysteresis(double yMax) { return scope::kHysteresisShare * 2.0 * std::abs(yMax); }

namespace {

// The crossing detector: a rising edge of the signal, or of the mirrored signal for a falling
// one. Feeds one sample; true when it completes a crossing.
class Detector {
public:
    // Negating the level and each sample for a falling edge lets one rising-edge test serve both
    // edges; the arming bound lies the hysteresis below the firing level.
    Detector(TriggerEdge edge, double level, double hysteresis, bool armed)
        : sign_(edge == TriggerEdge::Falling ? -1.0 : 1.0),
          fire_(sign_ * level),
          arm_(fire_ - std::abs(hysteresis)),
          armed_(armed) {}

    bool feed(double sample) {
        const double v = sign_ * sample;
        // Comparisons with NaN are false: a missing sample changes nothing.
        if (v <= arm_ && v < fire_) armed_ = true;
        // A crossing fires only when the detector is armed, and firing disarms it, so the signal
        // must fall back to the arming bound before the next crossing counts.
        if (!armed_ || !(v >= fire_)) return false;
        armed_ = false;
        return true;
    }
    bool armed() const { return armed_; }

private:
    double sign_;
    double fire_;
    double arm_;
    bool armed_;
};

}  // namespace

std::optional<std::size_t> findTrigger(std::span<const double> samples, TriggerEdge edge,
                                       double level, double hysteresis, bool armed) {
    if (edge == TriggerEdge::Off) return std::nullopt;
    Detector detector(edge, level, hysteresis, armed);
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (detector.feed(samples[i])) return i;
    return std::nullopt;
}

bool armedAfter(std::span<const double> samples, TriggerEdge edge, double level, double hysteresis,
                bool armed) {
    if (edge == TriggerEdge::Off) return false;
    Detector detector(edge, level, hysteresis, armed);
    // No early exit here: the state after the last sample is what matters.
    for (double v : samples) detector.feed(v);
    return detector.armed();
}

std::optional<WindowStart> findWindowStart(std::span<const double> samples, std::size_t window,
                                           TriggerEdge edge, double level, double hysteresis,
                                           bool armed) {
    // For example, with a window of 200 and a crossing at 180 among 350 samples, the window needs
    // 380 samples, so the caller waits for more.
    const std::size_t searched = std::min(samples.size(), 2 * window);
    if (const auto at = findTrigger(samples.first(searched), edge, level, hysteresis, armed)) {
        if (samples.size() < *at + window) return std::nullopt;
        return WindowStart{*at, true};
    }
    // With no crossing in the first 400 samples, the window starts untriggered at 0.
    if (samples.size() < 2 * window) return std::nullopt;
    return WindowStart{0, false};
}

qint64 holdOffSamples(double holdOffMs, double dt) {
    // A hold-off or `dt` that is zero, negative or NaN gives no hold-off.
    if (!(holdOffMs > 0) || !(dt > 0)) return 0;
    // 20 ms at 0.1 ms is 200 samples, not 201 because the quotient came out a hair above 200.
    return qint64(std::ceil(holdOffMs / (dt * 1000.0) - 1e-9));
}

std::optional<double> parseHoldOffMs(const QString& text) {
    const std::optional<QString> dotted = withDecimalPoint(text.trimmed());
    if (!dotted) return std::nullopt;
    const std::optional<double> ms = parseNumber(QStringView(*dotted));
    // Non-finite, negative or over-long values are refused rather than clamped.
    if (!ms || !std::isfinite(*ms) || *ms < 0 || *ms > scope::kMaxHoldOffMs) return std::nullopt;
    return *ms + 0.0;  // "-0" is 0
}

bool tooFewSamplesPerPeriod(double freq, double dt) {
    // At a 1 ms period (`dt` 0.001) or faster nothing is reported; the 1e-9 keeps 1 ms itself from
    // counting as slower.
    if (!(dt * 1000.0 > scope::kFastestPeriodMs + 1e-9)) return false;
    // For example, 200 Hz at 0.01 s per sample gives 16 > 1, so true; 10 Hz gives 0.8, so false.
    return freq > 0 && freq * dt * scope::kMinSamplesPerPeriod > 1.0;
}

void FlatWatch::start(qint64 nowMs) {
    since_ = nowMs;
    empty_ = true;
}

void FlatWatch::feed(std::span<const double> samples, double threshold, qint64 nowMs) {
    if (!since_) start(nowMs);
    for (double v : samples) {
        if (std::isnan(v)) continue;
        if (!empty_) {
            lo_ = std::min(lo_, v);
            hi_ = std::max(hi_, v);
            if (hi_ - lo_ < threshold) continue;
            since_ = nowMs;
        }
        empty_ = false;
        lo_ = hi_ = v;
    }
}

}  // namespace dolab
