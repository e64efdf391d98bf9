// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QMap>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include "util/clock.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class QBoxLayout;

namespace dolab {
class BleClient;
class ChannelRegistry;
class SampleStream;
struct DulieuCB;
}  // namespace dolab

namespace dolab::ui {

struct PaneContext;

/// A round direction button of the robot's pad: pressed and released as a finger or the mouse
/// goes down and up; filled blue with a white arrow while it is the current direction (the
/// change animates over 100 ms).
class MoveButton : public QWidget {
    Q_OBJECT
public:
    MoveButton(QString direction, QString iconName, QWidget* parent = nullptr);
    const QString& direction() const { return direction_; }
    void setActive(bool active);
    bool isActive() const { return active_; }

signals:
    void pressed();
    void released();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString direction_;
    QString iconName_;
    bool active_ = false;
    double shown_ = 0;
    QVariantAnimation animation_;
};

/// The competition-robot lesson: a direction pad that drives the car while a button is held,
/// a speed slider, lamp, horn and gripper buttons, and the car's readings as its "CAR_DATA"
/// lines arrive on the sample stream. Commands are text lines written to every controller board.
/// A held direction whose release never comes (the window loses focus, the screen is hidden or
/// closed) is stopped as if released; the second stop goes out even after the screen is gone.
class StemDieuKhienRobot : public QWidget {
    Q_OBJECT
public:
    StemDieuKhienRobot(SampleStream& stream, const PaneContext& context, QString title,
                       BleClient& client, QWidget* parent = nullptr,
                       Clock& clock = Clock::system());
    ~StemDieuKhienRobot() override;

    double speed() const { return speed_; }
    void setSpeed(double speed);
    const QString& currentDirection() const { return currentDirection_; }
    bool lampOn() const { return lampOn_; }
    bool hornOn() const { return hornOn_; }
    QString speedText() const;
    const QString& rawText() const { return raw_; }
    /// The value texts of the four readings ("25.5 °C" …).
    QStringList readingTexts() const;

    MoveButton* moveButton(const QString& direction) const { return moveButtons_.value(direction); }
    QPushButton* actionButton(const QString& key) const { return actionButtons_.value(key); }
    QPushButton* readButton() const { return readButton_; }
    QSlider* speedSlider() const { return slider_; }

    void startMoving(const QString& direction);
    /// A release or a cancelled press.
    void stopMoving();

protected:
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildSensorPanel();
    QWidget* buildSensorItem(const QString& iconName, const QString& label, QLabel** value);
    QWidget* buildControlPanel();
    QWidget* buildDPad();
    QPushButton* buildActionButton(const QString& key, const QString& text,
                                   const QString& iconName);
    void sendCommand(const QString& command);
    void parseCarData(const DulieuCB& message);
    void toggleLamp();
    void toggleHorn();
    void refreshActionButtons();
    void refreshReadings();
    void applyOrientation();

    BleClient& client_;
    const ChannelRegistry& channels_;
    Clock& clock_;
    bool lampOn_ = false;
    bool hornOn_ = false;
    double speed_ = 150;
    QString temperature_ = QStringLiteral("--"), humidity_ = QStringLiteral("--"),
            light_ = QStringLiteral("--"), distance_ = QStringLiteral("--");
    QString currentDirection_;
    QString raw_;

    QWidget* sensorPanel_;
    QWidget* controlPanel_;
    QBoxLayout* body_;
    QScrollArea* sensorScroll_;
    QScrollArea* controlScroll_;
    QScrollArea* columnScroll_;
    int wide_ = -1;
    QLabel* values_[4] = {};
    QLabel* rawLabel_;
    QLabel* speedLabel_;
    QSlider* slider_;
    QPushButton* readButton_;
    QMap<QString, MoveButton*> moveButtons_;
    QMap<QString, QPushButton*> actionButtons_;
};

}  // namespace dolab::ui
