// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QWidget>
#include <memory>

#include "program/valuemap.h"

namespace dolab {
class BleClient;
class ChannelRegistry;
class SampleStream;
}  // namespace dolab

namespace dolab::ui {

struct PaneContext;

class BocucBase;
class DieuKhienWidget;
struct CommandMessage;

/// The yogurt-fermenter lesson: a display pane on the sample stream beside the block-program
/// editor, whose commands become output frames for the controller boards.
class StemSuaChua : public QWidget {
    Q_OBJECT
public:
    StemSuaChua(SampleStream& stream, const PaneContext& context, QString title, BleClient& client,
                QWidget* parent = nullptr);

    BocucBase* pane() const { return pane_; }
    DieuKhienWidget* editor() const { return editor_; }
    const std::shared_ptr<program::ValueMap>& sensorValues() const { return values_; }

    /// The editor's command callback.
    void sendCommand(const CommandMessage& command);

private:
    BleClient& client_;
    const ChannelRegistry& channels_;
    std::shared_ptr<program::ValueMap> values_ = std::make_shared<program::ValueMap>();
    BocucBase* pane_;
    DieuKhienWidget* editor_;
};

}  // namespace dolab::ui
