// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace dolab {

/// What the main window's content area shows. The numbers are the ones the lesson chooser and the
/// start frames work with: a lesson n (0 … 5) is shown as screen n + 10.
enum class ScreenId : int {
    Home = 0,
    Layout1 = 1,            ///< one pane
    Layout2Horizontal = 2,  ///< two panes side by side
    Layout2Vertical = 3,    ///< two panes stacked
    Layout3 = 4,            ///< three panes
    PointReading = 5,
    Oscilloscope = 6,
    Placeholder = 7,
    Greenhouse = 10,
    ProduceDryer = 11,
    Yogurt = 12,
    Hydroponics = 13,
    WaterRocket = 14,
    RobotCar = 15,
};

constexpr int toInt(ScreenId id) { return static_cast<int>(id); }

/// The screen of lesson `lesson` (0 … 5) of the lesson chooser.
constexpr ScreenId lessonScreen(int lesson) { return static_cast<ScreenId>(lesson + 10); }

/// Lesson screens decode controller-board frames per port.
constexpr bool isLessonScreen(ScreenId id) { return toInt(id) > 9; }


}  // namespace dolab
