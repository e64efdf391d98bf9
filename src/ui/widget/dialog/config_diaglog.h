// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QWidget>

namespace dolab {
struct RunSettings;
}

class QComboBox;
class QLabel;
class QLineEdit;

namespace dolab::ui {

/// The sampling configuration: the sampling rate and the start and stop rules of the next run.
/// It edits the run settings directly (no OK or Cancel): every choice takes effect the moment it
/// is made, so closing the dialog by tapping outside keeps it. Content for a `ModalDialog`.
///
/// Rows: "Tần số" (shown in hertz, stored as a period in ms), "Bắt đầu", "Kết thúc", and a fourth
/// row that follows the stop mode: "Thời gian" for a duration, "Số mẫu" for a sample count,
/// nothing for a stop on pressing Stop. Beneath the rows, a small "Giới thiệu" line gives the
/// version and the commit the program was built from.
class ConfigDialogContent : public QWidget {
    Q_OBJECT
public:
    /// Edits `settings` in place; it outlives the dialog.
    explicit ConfigDialogContent(RunSettings& settings, QWidget* parent = nullptr);

private:
    RunSettings& settings_;
    QWidget* buildSettingRow(const QString& label, QWidget* control, int labelWidth);
    /// Shows the current settings in every control and the fourth row of the current stop mode.
    void rebuild();
    void onSampleCountEdited(const QString& text);

    QComboBox* tanSo_;
    QComboBox* batDau_;
    QComboBox* ketThuc_;
    QComboBox* thoiGian_;
    QLineEdit* soMau_;  // keeps its text across rebuilds, like the original text controller
    QWidget* thoiGianRow_;
    QWidget* soMauRow_;
};

}  // namespace dolab::ui
