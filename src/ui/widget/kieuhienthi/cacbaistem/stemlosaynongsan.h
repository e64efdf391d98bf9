// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "program/valuemap.h"

namespace dolab {
class BleClient;
class ChannelRegistry;
class SampleStream;
}  // namespace dolab

namespace dolab::ui {

struct PaneContext;

class CongWidget;
class DieuKhienWidget;
struct CommandMessage;

/// The produce-dryer lesson: two input-port cards with the readings of their ports, and the
/// block-program editor on the lesson's sensor-value map. Choosing ports tells the main screen
/// which ports the board measures (its start frame and the decoding of its frames).
class StemLoSayNongSan : public QWidget {
    Q_OBJECT
public:
    using PortCallback = std::function<void(const QStringList&)>;

    StemLoSayNongSan(SampleStream& stream, const PaneContext& context, PortCallback onPorts,
                     QString title, BleClient& client, QWidget* parent = nullptr);

    CongWidget* card(int n) const { return cards_[n]; }
    DieuKhienWidget* editor() const { return editor_; }
    const std::shared_ptr<program::ValueMap>& sensorValues() const { return values_; }
    std::optional<QString> port(int n) const { return ports_[n]; }

    /// The editor's command callback (no console lines).
    void onDieuKhienChanged(const CommandMessage& command);

private:
    void choosePort(int card, const QString& port);
    void refreshCards();
    QString valueText(int card) const;

    BleClient& client_;
    const ChannelRegistry& channels_;
    PortCallback onPorts_;
    std::shared_ptr<program::ValueMap> values_ = std::make_shared<program::ValueMap>();
    std::array<std::optional<QString>, 2> ports_;
    std::array<CongWidget*, 2> cards_;
    DieuKhienWidget* editor_;
};

}  // namespace dolab::ui
