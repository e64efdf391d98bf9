// SPDX-License-Identifier: GPL-3.0-or-later

#include "manager/journalfeed.h"

#include "acquisition/runcontrol.h"
#include "store/runhistory.h"

namespace dolab {

QMetaObject::Connection journalRunsAsTheyGrow(RunControl& runControl, RunHistory& history) {
    return QObject::connect(runControl.stream(), &SampleStream::message, &history,
                            [&runControl, &history](const DulieuCB& m) {
                                // Only the run in progress: samples outside a run have no run of
                                // their own to keep, and a finished run's last stretch reached the
                                // history with the run.
                                const std::shared_ptr<const RunData>& run = m.giatri.run();
                                if (!run || m.giatri.isEmpty() || run != runControl.runData())
                                    return;
                                history.recordGrowth(run, m.giatri.entry(), m.giatri.from(),
                                                     m.giatri.to());
                            });
}

}  // namespace dolab
