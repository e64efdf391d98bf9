// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;

namespace dolab::ui {

/// The card of one input port of the dryer lesson: a drop-down of the input ports ("Chọn cổng"
/// until one is picked), a free caption that is only shown, and the port's reading in large
/// blue figures. Picking a port calls the card's callback with its name; the owner stores the
/// choice and shows it again with `setSelectedPort`.
class CongWidget : public QWidget {
    Q_OBJECT
public:
    CongWidget(std::optional<QString> selectedPort, QString valueText,
               std::function<void(const QString&)> onPortChanged, QWidget* parent = nullptr);

    void setSelectedPort(const std::optional<QString>& port);
    void setValueText(const QString& text);
    QString valueText() const;
    QComboBox* portBox() const { return ports_; }
    QLineEdit* caption() const { return caption_; }

private:
    std::function<void(const QString&)> onPortChanged_;
    QComboBox* ports_;
    QLineEdit* caption_;
    QLabel* value_;
};

}  // namespace dolab::ui
