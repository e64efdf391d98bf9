// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace dolab {

/// When a run starts.
enum class StartMode {
    OnStartPressed = 1,  ///< "Khi ấn bắt đầu", the only mode
};

/// When a run ends by itself.
enum class StopMode {
    OnStopPressed = 1,  ///< only when Stop is pressed
    AfterDuration = 2,  ///< after `thoiGianDo`
    AfterCount = 3,     ///< after `soMauToiDa` samples
};

/// The settings of the next run, edited in the sampling dialog and read by run control, the
/// panes and the oscilloscope. One object, owned by the application and passed to its users.
struct RunSettings {
    int tanSoLayMau = 100;  ///< sampling period, ms per sample (10 Hz)
    StartMode cheDoBatDau = StartMode::OnStartPressed;
    StopMode cheDoKetThuc = StopMode::OnStopPressed;
    int thoiGianDo = 10000;  ///< run duration in the duration mode, ms
    int soMauToiDa = 100;    ///< sample limit in the count mode
};

}  // namespace dolab
