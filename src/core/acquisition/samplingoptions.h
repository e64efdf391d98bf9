// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace dolab {

/// One entry of a settings drop-down: the value stored in the run settings and its label.
struct SamplingOption {
    int value;
    QString label;
};

/// The option tables of the sampling configuration and the conversions between what the user
/// sees and what the run settings store. The sampling rate is chosen in hertz but stored as a
/// period in milliseconds (1000 / Hz, integer division), so a period that came from elsewhere
/// (a stored run) may match no entry; such a value shows no selection.
namespace sampling {

/// Start modes: 1 "Khi ấn bắt đầu".
const QList<SamplingOption>& startModeOptions();
/// Stop modes: 1 on Stop, 2 after a duration, 3 after a number of samples.
const QList<SamplingOption>& stopModeOptions();
/// Run durations in milliseconds, "50ms" … "5m".
const QList<SamplingOption>& durationOptions();
/// The ten sampling frequencies, value in hertz, labelled "<Hz> Hz".
const QList<SamplingOption>& frequencyOptions();

/// The period stored for a frequency: 1000 / hz (integer division); 0 for hz ≤ 0.
int periodForFrequency(int hz);
/// The frequency shown for a stored period: 1000 / period (integer division); absent for a
/// period ≤ 0, which no entry can show.
std::optional<int> frequencyForPeriod(int periodMs);

/// Position of `value` among `options`, or -1 when it is not one of them.
int indexOfValue(const QList<SamplingOption>& options, int value);
/// Position of the frequency entry that shows `periodMs`, or -1.
int frequencyIndexForPeriod(int periodMs);

/// A whole number in decimal: optional sign and digits, surrounding spaces ignored, within the
/// range of `int`. Empty text, letters, a decimal point or an overflowing number give nothing.
std::optional<int> parseWholeNumber(const QString& text);

}  // namespace sampling
}  // namespace dolab
