// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <qcorotask.h>

#include <QColor>
#include <QList>
#include <QMetaObject>
#include <QVariantAnimation>
#include <QWidget>

namespace dolab {
class BleClient;
class ChannelRegistry;
}  // namespace dolab

namespace dolab::ui {

/// A switch card of the hydroponics station: a large icon, the name and a status pill, tinted in
/// its colour while on (the change animates over 250 ms). A tap asks to toggle.
class HydroCard : public QWidget {
    Q_OBJECT
public:
    HydroCard(QString name, QString iconName, QColor colour, QWidget* parent = nullptr);
    bool isOn() const { return on_; }
    void setOn(bool on);
    QString statusText() const;
    QSize sizeHint() const override { return {220, 220}; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString name_;
    QString iconName_;
    QColor colour_;
    bool on_ = false;
    double shown_ = 0;  // 0 off … 1 on, animated
    QVariantAnimation animation_;
};

/// The automatic hydroponics lesson: lamp and pump cards that switch the board's outputs and
/// follow its state reports. Once first shown it subscribes to the notifications of every "BDK"
/// board and listens to them; closing it unsubscribes exactly what it subscribed (the client
/// counts subscribers, so a run on the same board keeps its own) and stops listening.
class StemThuyCanhScreen : public QWidget {
    Q_OBJECT
public:
    /// `channels` lists the connected boards; it outlives the screen.
    StemThuyCanhScreen(QString title, BleClient& client, const ChannelRegistry& channels,
                       QWidget* parent = nullptr);
    ~StemThuyCanhScreen() override;

    bool lampOn() const { return lamp_->isOn(); }
    bool pumpOn() const { return pump_->isOn(); }
    HydroCard* lampCard() const { return lamp_; }
    HydroCard* pumpCard() const { return pump_; }
    /// Completes when the notifications have been set up (tests).
    bool notificationsReady() const { return ready_; }

signals:
    void notificationsSetUp();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Subscription {
        QString deviceId, name, service, characteristic;
    };

    QCoro::Task<void> initBDKNotification();
    void onPayload(const QByteArray& payload);
    void toggleLamp();
    void togglePump();

    BleClient& client_;
    const ChannelRegistry& channels_;
    HydroCard* lamp_;
    HydroCard* pump_;
    bool started_ = false;
    bool ready_ = false;
    QList<Subscription> subscriptions_;
    QList<QMetaObject::Connection> listenings_;
};

}  // namespace dolab::ui
