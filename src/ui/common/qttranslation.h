// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace dolab::ui {

/// Installs DoLab's Vietnamese texts for Qt's own widgets (the file dialog where the desktop has
/// no native one, the buttons of standard dialogs, the context menu of text fields), which Qt
/// itself does not ship. Called once at start-up, after the application object exists; a second
/// call does nothing. Returns false when the embedded translation cannot be loaded.
bool installQtTranslation();

}  // namespace dolab::ui
