// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>

#include "lesson/lessonframes.h"
#include "program/valuemap.h"
#include "util/clock.h"
#include "widget/kieuhienthi/cacbaistem/widgetdieukhien.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QPushButton;
class QStackedLayout;

namespace dolab {
class BleClient;
class ChannelRegistry;
class RunHistory;
class SampleStream;
}  // namespace dolab

namespace dolab::ui {

struct PaneContext;

class BocucBase;
class CircularSlider;

/// One greenhouse of the colour panel: its heading, three dials (red, green, blue) each with the
/// drop-down of its output port, and a preview of the colour.
class GreenhouseBlock : public QWidget {
    Q_OBJECT
public:
    GreenhouseBlock(int number, QWidget* parent = nullptr);
    CircularSlider* dial(int channel) const { return dials_[channel]; }
    QComboBox* portBox(int channel) const { return ports_[channel]; }
    /// Shows `lamp` (values, ports and preview) at dial size `dialSize`.
    void display(const lesson::RgbLamp& lamp, int dialSize, bool landscape);

signals:
    void dialTurned(int channel, double value);
    void portChosen(int channel, const QString& port);

private:
    std::array<CircularSlider*, 3> dials_;
    std::array<QComboBox*, 3> ports_;
    QWidget* preview_;
};

/// The smart-greenhouse lesson: two RGB lamps set with dials (or a block program), a display
/// pane on the sample stream, and the colour frames sent to the controller boards every second
/// (the second greenhouse's 50 ms later). The random-colour switch draws new colours every
/// 10 seconds. The readings of the stream fill the sensor-value map the program reads.
class StemNhaKinh : public QWidget {
    Q_OBJECT
public:
    StemNhaKinh(SampleStream& stream, const PaneContext& context, QString title, BleClient& client,
                QWidget* parent = nullptr, Clock& clock = Clock::system());
    ~StemNhaKinh() override;

    const lesson::RgbLamp& lamp(int greenhouse) const { return lamps_[greenhouse - 1]; }
    int greenhouseCount() const { return count_; }
    void setGreenhouseCount(int count);
    bool randomColour() const { return random_; }
    void setRandomColour(bool on);
    bool programmingMode() const { return programming_; }
    void setProgrammingMode(bool on);
    const std::shared_ptr<program::ValueMap>& sensorValues() const { return values_; }

    GreenhouseBlock* block(int greenhouse) const { return blocks_[greenhouse - 1]; }
    QPushButton* colourChip() const { return chips_[0]; }
    QPushButton* programChip() const { return chips_[1]; }
    QComboBox* countBox() const { return countBox_; }
    QCheckBox* randomSwitch() const { return randomSwitch_; }
    DieuKhienWidget* editor() const { return editor_; }
    BocucBase* pane() const { return pane_; }

    /// The editor's command callback.
    void sendCommand(const CommandMessage& command);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildColourPanel();
    void turnDial(int greenhouse, int channel, double value);
    void choosePort(int greenhouse, int channel, const QString& port);
    void sendColourFrames();
    void changeRandomColor();
    void followBoards();
    void refreshColourPanel();
    void applyOrientation();
    int dialSize() const;

    BleClient& client_;
    const ChannelRegistry& channels_;
    Clock& clock_;
    const RunHistory* history_;
    std::shared_ptr<program::ValueMap> values_ = std::make_shared<program::ValueMap>();
    std::array<lesson::RgbLamp, 2> lamps_;
    int count_ = 1;
    bool random_ = false;
    bool programming_ = false;
    DueTimer sendTimer_;  // runs while a board that takes the frames is connected
    std::unique_ptr<ClockTimer> randomTimer_;

    QBoxLayout* body_;
    BocucBase* pane_;
    std::array<QPushButton*, 2> chips_;
    QStackedLayout* lower_;
    QWidget* colourPanel_;
    QPointer<DieuKhienWidget> editor_;
    QComboBox* countBox_;
    QCheckBox* randomSwitch_;
    QBoxLayout* blocksLayout_;
    QWidget* blockDivider_;
    std::array<GreenhouseBlock*, 2> blocks_;
    int landscape_ = -1;
};

}  // namespace dolab::ui
