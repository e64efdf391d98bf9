// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace dolab {

struct RunSettings;

/// Whether a run still takes a payload, given the samples per channel it has counted before that
/// payload: always until Stop is pressed; below the sample limit when it stops after a count;
/// while count × period is under the chosen duration when it stops after a time.
bool stopRuleCarriesOn(const RunSettings& settings, int countedSamples);

}  // namespace dolab
