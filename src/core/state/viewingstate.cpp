// SPDX-License-Identifier: GPL-3.0-or-later

#include "state/viewingstate.h"

namespace dolab {

void ViewingState::showStored(std::shared_ptr<const StoredRun> run) {
    // Null, or the run already shown, is a no-op, so changed() fires only on a real switch.
    if (!run || run == stored_) return;
    stored_ = std::move(run);
    emit changed();
}

void ViewingState::showLive() {
    if (!stored_) return;
    stored_.reset();
    emit changed();
}

int ViewingState::shownPeriodMs() const {
    // A stored period below 1, such as 0, falls back to the live setting.
    return stored_ && stored_->tansolaymau >= 1 ? stored_->tansolaymau : settings_.tanSoLayMau;
}

}  // namespace dolab
