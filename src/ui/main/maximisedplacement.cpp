// SPDX-License-Identifier: GPL-3.0-or-later

#include "main/maximisedplacement.h"

namespace dolab::ui {

void MaximisedPlacement::update() {
    // Moving or resizing the window reports back here at once on some platforms.
    if (updating_ || !window_.isVisible()) return;
    updating_ = true;
    const QRect available = window_.availableGeometry();
    if (waiting_ && !fixed_ && !available.isEmpty() &&
        window_.frameGeometry().width() >= available.width()) {
        waiting_ = false;
        fixed_ = true;
        fixedSize_ = window_.size();
        origin_ = available.topLeft();
        window_.fixSize(fixedSize_);
    }
    if (fixed_) {
        if (window_.size() != fixedSize_) window_.fixSize(fixedSize_);
        if (window_.frameGeometry().topLeft() != origin_) window_.moveFrameTo(origin_);
    }
    updating_ = false;
}

}  // namespace dolab::ui
