// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>
#include <vector>

namespace dolab::gauge {

/// Geometry of the round gauge: angles in degrees, 0 at three o'clock, growing clockwise. The
/// axis starts at the lower left and sweeps three quarters of a turn to the lower right.
constexpr double kStartAngle = 135.0;
constexpr double kSweep = 270.0;
/// Where the value text sits: straight down from the centre.
constexpr double kAnnotationAngle = 90.0;
constexpr double kDefaultMin = 0.0;
constexpr double kDefaultMax = 120.0;

struct Axis {
    double min = kDefaultMin;
    double max = kDefaultMax;
};

/// The axis for a channel's range: non-finite ends give the default 0 … 120, and an empty or
/// reversed range is widened to one unit above its minimum so that angles stay defined.
Axis axisFor(double min, double max);

/// One coloured stretch of the axis, ARGB.
struct Band {
    double from;
    double to;
    quint32 color;
};

constexpr quint32 kGreen = 0xFF4CAF50;
constexpr quint32 kOrange = 0xFFFF9800;
constexpr quint32 kRed = 0xFFF44336;

/// Green from the minimum to a third of the maximum, orange to two thirds of the maximum, red to
/// the maximum (thirds of the maximum, not of the span), each clipped to the axis; a band left
/// empty by the clipping is dropped.
std::vector<Band> bands(const Axis& axis);

/// The labelled ticks: a step of 1, 2, 2.5 or 5 × 10^k giving 6 to 10 labels (the smallest such
/// step; when no step does, the smallest giving at most 10), the multiples of the step on the
/// axis, and the decimals that write every label exactly (2.5 → 1, 0.25 → 2, 20 → 0).
struct Ticks {
    double step = 0;
    std::vector<double> values;
    int decimals = 0;
};
Ticks majorTicks(const Axis& axis);

/// The needle's angle for `value`, held to the axis: values beyond an end, the infinities and
/// huge values stop at that end; not-a-number rests at the minimum.
double angleOf(double value, const Axis& axis);

}  // namespace dolab::gauge
