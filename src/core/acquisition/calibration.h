// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace dolab {

/// Calibration of sensor devices: the reference values the user types, the frame each chosen
/// device receives and the texts that confirm it. The application computes nothing from the
/// values; it only transmits them.
namespace calibration {

/// Which calibration a button sends: one-point (mode 1, point 0) or one of the two points of a
/// two-point calibration (mode 2, point 1 or 2).
struct Step {
    int mode;
    int point;
};
inline constexpr Step kOnePoint{1, 0}, kTwoPointFirst{2, 1}, kTwoPointSecond{2, 2};

/// Whether a device takes two reference values (voltage and current); every other device takes
/// one. `deviceNameKey` is the part of the device name before its first "-".
bool takesTwoValues(const QString& deviceNameKey);

/// Reads the typed values. A "," separates values; each part, trimmed, must be a plain decimal
/// number (sign, digits, optional fraction and exponent) that fits a single-precision float.
/// For a device that takes one value (`oneValue`), a comma between two digits is its decimal
/// point instead ("1,5" is 1.5; "5, 1" is still 5 and 1). Absent when any part is not such a
/// number or the text is empty.
std::optional<QList<double>> parseValues(const QString& text, bool oneValue = false);

/// The frame for one device: 0x05, the mode, the point number (two-point only), the first value
/// as a little-endian single-precision float (rounded to nearest), the second value too for a
/// device whose name key is "V&A" when at least two values were given, then 0x03. `values` must
/// not be empty.
QByteArray buildFrame(Step step, const QList<double>& values, const QString& deviceNameKey);

/// The confirmation shown after a successful write: "Hiệu chỉnh tại điểm 25.0 thành công cho X"
/// (one-point) or "Hiệu chỉnh điểm 2: 0.5 thành công cho X" (two-point), every value given in
/// its shortest form, joined by ",".
QString successMessage(Step step, const QList<double>& values, const QString& deviceName);

/// The console line for a failed write.
QString failureLogLine(const QString& deviceId, const QString& error);

/// The text of the device selector: "Chưa chọn cảm biến", "Tất cả cảm biến" or
/// "<n> cảm biến đã chọn".
QString selectionSummary(int selectedCount, int deviceCount);

inline const QString kInvalidValueMessage = QStringLiteral("Giá trị nhập vào không hợp lệ");
inline const QString kUnnamedDevice = QStringLiteral("Thiết bị không tên");

}  // namespace calibration
}  // namespace dolab
