// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <optional>
#include <span>

namespace dolab {

/// Which crossings of the trigger level start an oscilloscope window.
enum class TriggerEdge {
    Off,      ///< "Tắt": every window starts where the collected samples start
    Rising,   ///< "Sườn lên"
    Falling,  ///< "Sườn xuống"
};

/// The trigger of one oscilloscope channel. The hysteresis is not kept here: it follows the
/// channel's vertical range (`triggerHysteresis`).
struct TriggerSettings {
    TriggerEdge edge = TriggerEdge::Off;
    double level = 0.0;
    /// The least time from one window's start to the next one's, in ms.
    double holdOffMs = 20.0;
};

namespace scope {
/// Share of the vertical range (−Y max … +Y max) a signal must come from beyond the level before
/// a crossing counts, so that noise around the level cannot trigger again and again.
constexpr double kHysteresisShare = 0.02;
/// The longest hold-off accepted, in ms.
constexpr double kMaxHoldOffMs = 10000.0;
/// Fewer samples per period of the shown frequency cannot draw the wave.
constexpr int kMinSamplesPerPeriod = 8;
/// A channel whose spread stays below this share of its vertical range is flat.
constexpr double kFlatShare = 0.01;
/// How long a channel must be flat during a run before the low rate is pointed out.
constexpr qint64 kFlatMs = 2000;
/// The shortest sampling period the sampling settings offer (1000 Hz): no faster rate can be
/// advised, so nothing is said at this rate.
constexpr int kFastestPeriodMs = 1;
/// What the panel says when the sampling rate cannot show the signal.
QString rateTooLowText();
}  // namespace scope

/// The level slider's positions: 0 is −Y max, `kLevelSteps` is +Y max (1 % of the range each).
constexpr int kLevelSteps = 200;
/// The level that slider position `step` stands for on an axis of half-range `yMax`.
double levelAtStep(double yMax, int step);
/// The slider position nearest `level`, clamped to the slider.
int stepForLevel(double yMax, double level);

/// The hysteresis of a channel whose axis runs from −`yMax` to +`yMax`: 2 % of that range.
double triggerHysteresis(double yMax);

/// The first index of `samples` at which the signal crosses `level` in the direction `edge`,
/// counted only once it has been beyond the hysteresis band on the other side since the last
/// crossing: rising, the first sample at or above the level after one below it and at or below
/// level − hysteresis; falling, the mirror image. `armed` says whether the samples before
/// `samples` left the detector waiting for a crossing. A not-a-number sample neither arms nor
/// fires. Nothing with `TriggerEdge::Off` or without such a crossing.
std::optional<std::size_t> findTrigger(std::span<const double> samples, TriggerEdge edge,
                                       double level, double hysteresis, bool armed = false);
/// Whether the detector of `findTrigger` waits for a crossing after `samples` (each crossing on
/// the way ends a wait), starting as `armed`.
bool armedAfter(std::span<const double> samples, TriggerEdge edge, double level, double hysteresis,
                bool armed);

/// Where the next window of `window` samples starts in the collected `samples` under a trigger:
/// at the first crossing among the first two windows' worth of samples, once the window from it
/// has come; at the start, untriggered, when those two windows' worth hold no crossing. Nothing
/// while more samples are needed to decide.
struct WindowStart {
    std::size_t index = 0;
    bool triggered = false;
};
std::optional<WindowStart> findWindowStart(std::span<const double> samples, std::size_t window,
                                           TriggerEdge edge, double level, double hysteresis,
                                           bool armed = false);

/// How many samples `holdOffMs` spans at `dt` seconds per sample, rounded up: a window may start
/// that many samples after the previous one's start at the earliest.
qint64 holdOffSamples(double holdOffMs, double dt);

/// Reads a hold-off typed by the user, in ms: a number with a decimal point or a Vietnamese
/// decimal comma ("20", "12,5", "12.5"), surrounding spaces ignored, from 0 to `kMaxHoldOffMs`.
/// Nothing for anything else ("", "abc", "-5", "1,2,3", "1.2,5"): never another number.
std::optional<double> parseHoldOffMs(const QString& text);

/// True when a window read `freq` Hz at `dt` seconds per sample and that gives fewer than
/// `kMinSamplesPerPeriod` samples per period, at a rate below the fastest one offered.
bool tooFewSamplesPerPeriod(double freq, double dt);

/// Watches whether a channel stays flat (its spread below a threshold) and since when. Samples
/// are stamped with the time they arrived; a sample that widens the spread past the threshold
/// starts a new flat stretch from its arrival.
class FlatWatch {
public:
    /// A stretch begins at `nowMs` (a run started) and lasts while the samples that come stay
    /// flat.
    void start(qint64 nowMs);
    /// Takes samples that arrived at `nowMs`; `threshold` is the spread that ends a flat stretch.
    /// Without a stretch begun, one begins now.
    void feed(std::span<const double> samples, double threshold, qint64 nowMs);
    /// Forgets everything: no stretch until the next samples.
    void reset() { since_.reset(); }
    /// True when samples have come and the current stretch has lasted at least `ms` up to
    /// `nowMs`.
    bool flatFor(qint64 nowMs, qint64 ms) const {
        return since_ && !empty_ && nowMs - *since_ >= ms;
    }

private:
    std::optional<qint64> since_;
    bool empty_ = true;
    double lo_ = 0.0;
    double hi_ = 0.0;
};

}  // namespace dolab
