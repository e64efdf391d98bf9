// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace dolab::ui {

/// What keeping a window maximised needs of it: the main window in the application, a scripted
/// window manager in tests.
class PlacedWindow {
public:
    virtual ~PlacedWindow() = default;
    /// The available area of the window's screen (without panels and docks).
    virtual QRect availableGeometry() const = 0;
    /// The window with its decorations.
    virtual QRect frameGeometry() const = 0;
    /// The window's own area, without decorations.
    virtual QSize size() const = 0;
    virtual bool isVisible() const = 0;
    /// Fixes the window's size (the user can no longer resize it) and resizes it to `size`.
    virtual void fixSize(QSize size) = 0;
    /// Moves the window's frame so that its top left is at `topLeft`.
    virtual void moveFrameTo(QPoint topLeft) = 0;
};

/// Keeps the main window maximised at its screen's top left with a size the user cannot change,
/// whatever the window manager's timing. The window asks to be maximised and reports every show,
/// resize, move and state change here. The size is fixed once the window is visible and its frame
/// spans the available width (the height depends on the decorations the window manager adds),
/// which may come late or before the window is mapped. Some window managers then drop the
/// maximised state of a window that can no longer be resized and put it back where it was
/// before, at any later moment: every report after the fixing brings the frame back to the top
/// left and the window to its fixed size.
class MaximisedPlacement {
public:
    explicit MaximisedPlacement(PlacedWindow& window) : window_(window) {}

    /// The window is about to be maximised: wait for the maximised geometry.
    void start() { waiting_ = true; }
    /// The window was shown, resized, moved or changed state.
    void update();

    bool sizeFixed() const { return fixed_; }
    QSize fixedSize() const { return fixedSize_; }

private:
    PlacedWindow& window_;
    bool waiting_ = false;
    bool fixed_ = false;
    bool updating_ = false;
    QSize fixedSize_;
    QPoint origin_;
};

}  // namespace dolab::ui
