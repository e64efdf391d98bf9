// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "state/channelregistry.h"
#include "state/runsettings.h"
#include "state/viewingstate.h"

namespace dolab {

/// The state that distant screens share for the whole life of the application: the connected
/// channels, the run settings and what the panes show. The application owns one (in `main()`)
/// and passes it to the window, which hands it on; each test makes its own. UI thread only.
struct AppState {
    ChannelRegistry channels;
    RunSettings settings;
    ViewingState viewing{settings};
};

}  // namespace dolab
