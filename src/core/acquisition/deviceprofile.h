// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArrayView>
#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "acquisition/packgroup.h"
#include "acquisition/samplesink.h"

namespace dolab {

/// What a device's decoder keeps from one payload to the next. Shared by every device of the same
/// advertised name, and cleared when a run starts.
struct DecoderState {
    /// The motion sensor's last position.
    std::optional<double> lastPosition;
    /// The sound sensor's packets of the group being assembled.
    PackGroup packGroup;

    void reset() {
        lastPosition.reset();
        packGroup.reset();
    }
};

/// Decodes one payload (its 0x02 … 0x03 markers already checked) into `out`, channel by channel.
/// Returns the number of samples per channel it added (k, which the stop rule counts), or nothing
/// when the payload is discarded whole and the stop rule must not see it.
using PayloadDecoder = std::optional<int> (*)(QByteArrayView payload, SampleSink& out,
                                              DecoderState& state, int tanSoLayMau);

/// How a run names, stores and measures one channel of a device.
struct ChannelProfile {
    /// Catalogue position of the channel's quantity; -1: the entry of the device's own name key
    /// (none when the catalogue has no such entry).
    int position = -1;
    /// The run stores the channel under the device's advertised name (a single-channel device);
    /// otherwise under its channel key "device,quantity".
    bool storedUnderDevice = false;
    /// The unit is the one the user chose for the connected channel; otherwise the unit the
    /// catalogue entry's device reports in.
    bool unitOfConnection = false;
};

/// What the payloads of one kind of device carry and how a run takes them.
enum class PayloadRoute {
    Samples,      ///< samples through the decoder, counted by the stop rule and recorded
    BoardFrames,  ///< samples off the lesson screens; there, frames of port values
    Text,         ///< text lines (the robot car): shown, never decoded
};

/// One kind of device, chosen by its device-name key: its decoder and its channels (one or two,
/// in the decoder's channel order). A new kind of sensor is one row of the table, one decoder and
/// one simulated device.
struct DeviceProfile {
    /// The device-name key ("V&A"); empty for the row every other key falls back on.
    QString key;
    PayloadRoute route = PayloadRoute::Samples;
    PayloadDecoder decode = nullptr;
    std::vector<ChannelProfile> channels;
};

/// The table of device kinds. `builtIn()` holds the kinds the application knows; a table can be
/// extended (tests do) by adding rows.
class DeviceProfiles {
public:
    /// The application's kinds: generic sensors, the voltage–current, photo-electric,
    /// altitude–acceleration, motion and sound sensors, the multi-channel board and the car.
    static const DeviceProfiles& builtIn();

    explicit DeviceProfiles(std::vector<DeviceProfile> rows) : rows_(std::move(rows)) {}
    /// The row of `deviceNameKey`, or the row with an empty key.
    const DeviceProfile& forKey(const QString& deviceNameKey) const;
    void add(DeviceProfile row) { rows_.push_back(std::move(row)); }

private:
    std::vector<DeviceProfile> rows_;
};

/// The channel key a device's channel is announced under: advertised name, "," and the name of
/// its catalogue entry ("" when there is none).
QString channelKeyOf(const QString& advertisedName, const ChannelProfile& channel);
/// The name the run stores the channel under.
QString storedNameOf(const QString& advertisedName, const ChannelProfile& channel);
/// The unit the run stores the channel with; `connectedUnit` is the unit chosen for the connected
/// channel.
QString unitOf(const ChannelProfile& channel, const QString& connectedUnit);

/// Whether the device's payloads go to the stop rule: not a car's text, not a controller-board
/// frame on a lesson screen (whose values go to the ports, never to a run).
bool reachesStopRule(const DeviceProfile& profile, bool lessonScreen);

/// Routes one notification payload through the device's decoder into `out`: channel i is the
/// device's channel i, or on a lesson screen the i-th of the board's `portCount` selected ports.
/// Returns what the decoder returns, or nothing when the payload does not reach the stop rule
/// (see `reachesStopRule`) or lacks its 0x02 … 0x03 markers.
std::optional<int> dispatchPayload(const DeviceProfile& profile, DecoderState& state,
                                   QByteArrayView payload, SampleSink& out, bool lessonScreen,
                                   int tanSoLayMau, int portCount = 0);

}  // namespace dolab
