// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>
#include <vector>

#include "acquisition/packgroup.h"
#include "acquisition/pendingsamples.h"
#include "acquisition/samplesink.h"

namespace dolab {

/// Which payload decoder a device's notifications go through, chosen by its device-name key.
enum class DecoderKind { Generic, Dongap, Quangdien, Docao, ChuyenDong, Amthanh, Zelk, Car };

/// The decoder for a device-name key ("V&A", "SoundF", "QD", "Alt_Acc", "Distance", "Zelk",
/// "Car"; anything else is a generic sensor).
DecoderKind decoderKindFor(const QString& deviceNameKey);

/// A device's decoder with the state it decodes with: its last position (motion devices) or
/// sound-packet group (sound devices), both shared by every device of the same name, and the
/// pending-list slots of its channels ([0] only for generic and sound devices) and, for a
/// controller board on a lesson screen, of each selected port, for the samples that are not
/// recorded.
struct DeviceDecoder {
    DecoderKind kind = DecoderKind::Generic;
    ChannelSlot channels[2];
    std::optional<double>* lastPosition = nullptr;  // required for ChuyenDong
    PackGroup* packGroup = nullptr;                 // required for Amthanh
    std::vector<ChannelSlot> portSlots;
};

/// Whether the device's payloads go to the stop rule: not a car's text, not a controller-board
/// frame on a lesson screen (whose values go to the ports, never to a run).
bool reachesStopRule(const DeviceDecoder& decoder, bool lessonScreen);

/// Routes one notification payload through the device's decoder into `out` (channel i: the
/// device's channel i, or the i-th selected port on a lesson screen). Returns the number of
/// samples per channel the payload added (k, which the stop rule counts), or nothing when the
/// payload does not reach the stop rule: see `reachesStopRule`, or a payload without its
/// 0x02 … 0x03 markers, or a generic payload discarded whole.
std::optional<int> dispatchPayload(DeviceDecoder& decoder, QByteArrayView payload, SampleSink& out,
                                   bool lessonScreen, int tanSoLayMau);

}  // namespace dolab
