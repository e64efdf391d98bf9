// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

#include "analysis/scopemath.h"
#include "common/overlayhost.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace dolab::ui {

class Manhinhdongxoaychieu;
struct YMaxChange;

/// The oscilloscope's side panel: "Thông số 2 kênh", a notice when the sampling rate cannot show
/// the signals, and one card per channel with its sensor button, minimum, maximum, RMS,
/// frequency, vertical half-range and the slider that sets it, and its trigger (edge, level,
/// hold-off, "Auto" when a window found no crossing). The sensor button opens the channel chooser
/// over the window; "Đặt lại" resets the chart's zoom.
class BangDieuKhien : public QWidget {
    Q_OBJECT
public:
    using YMaxChanged = std::function<void(const YMaxChange&)>;

    BangDieuKhien(Manhinhdongxoaychieu& screen, double kenh1YMax, double kenh2YMax,
                  YMaxChanged onYMaxChanged, QWidget* parent = nullptr);

    /// Shows the screen's channels and figures as they are now.
    void refresh();

    /// Opens the sensor chooser for channel `kenh` (1 or 2); one at a time.
    void showPopup(int kenh);
    void hidePopup();
    /// A sensor was chosen in the chooser.
    void onChoncambien(const CambienHienthi& sensor);

    double currentYMax(int kenh) const { return currentYMax_[kenh == 1 ? 0 : 1]; }
    Overlay* popup() const { return overlay_; }

    /// The widgets of one channel card (tests).
    struct Card {
        QPushButton* sensorButton = nullptr;
        QLabel* min = nullptr;
        QLabel* max = nullptr;
        QLabel* rms = nullptr;
        QLabel* freq = nullptr;
        QLabel* yMax = nullptr;
        QSlider* slider = nullptr;
        /// "Tắt", "Sườn lên", "Sườn xuống", in the order of `TriggerEdge`.
        std::array<QPushButton*, 3> edges{};
        QLabel* autoLabel = nullptr;
        QLabel* level = nullptr;
        QSlider* levelSlider = nullptr;
        QLineEdit* holdOff = nullptr;
        /// Shown while the hold-off field holds text that is not a hold-off.
        QLabel* holdOffError = nullptr;
    };
    const Card& card(int kenh) const { return cards_[kenh == 1 ? 0 : 1]; }
    /// "Đặt lại": puts the chart's zoom and pan back.
    QPushButton* resetButton() const { return resetButton_; }
    /// "Tần số lấy mẫu quá thấp …", shown while the rate cannot show a channel's signal.
    QLabel* rateNotice() const { return rateNotice_; }
    /// The value slider position `step` stands for on channel `kenh`.
    double sliderValueAt(int kenh, int step) const;

private:
    QWidget* buildCard(int kenh, const QString& title, const QColor& color);
    void buildTrigger(QVBoxLayout* col, int kenh, const QColor& color);
    void onSlider(int kenh, int step);
    void onEdge(int kenh, TriggerEdge edge);
    void onLevelSlider(int kenh, int step);
    void onHoldOffEntered(int kenh);
    void notify();

    Manhinhdongxoaychieu& screen_;
    YMaxChanged onYMaxChanged_;
    std::array<double, 2> currentYMax_;
    std::array<Card, 2> cards_;
    QPushButton* resetButton_ = nullptr;
    QLabel* rateNotice_ = nullptr;
    QPointer<Overlay> overlay_;
};

}  // namespace dolab::ui
