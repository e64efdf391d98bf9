// SPDX-License-Identifier: GPL-3.0-or-later

#include "acquisition/stoprule.h"

#include "state/runsettings.h"

namespace dolab {

bool stopRuleCarriesOn(const RunSettings& s, int c) {
    switch (s.cheDoKetThuc) {
        case StopMode::OnStopPressed:
            return true;
        case StopMode::AfterCount:
            return c < s.soMauToiDa;
        case StopMode::AfterDuration:
            // Both sides are in seconds. With a period of 10 ms and a duration of 1000 ms, c = 99
            // gives 0.99 and carries on, while c = 100 gives 1.0 and stops.
            return c * double(s.tanSoLayMau) / 1000.0 < s.thoiGianDo / 1000.0;
    }
    // Any value outside the three modes stops the run.
    return false;
}

}  // namespace dolab
