// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>

#include "ultis/screenid.h"

namespace dolab {

/// The number a device's protocol gives one notification, when it numbers them.
using PacketNumberFn = std::optional<int> (*)(QByteArrayView payload);

/// What one kind of device sends over its Bluetooth link while it measures, and so how fast it
/// can sample before the link falls behind. Figures are for a conservative link: a connection
/// interval of `kConnectionIntervalMs` and one notification per interval per device, over the
/// plain 27-byte link-layer packets that every adapter supports.
struct LinkCapacity {
    /// Bytes of one full notification (the payload the device fills at its highest rate).
    int notificationBytes = 0;
    /// Sample instants one full notification carries (one value per channel each).
    int samplesPerNotification = 0;
    /// Values per sample instant.
    int channels = 1;
    /// The device samples at this rate whatever the sampling choice (Hz); 0: at the chosen rate.
    double fixedRateHz = 0;
    /// Reads the number of a notification, for protocols that number them; null otherwise.
    PacketNumberFn packetNumber = nullptr;

    /// The highest sampling rate one link carries: a full notification every interval.
    double maxRateHz() const;
    /// Link-layer packets one notification takes (4 bytes of L2CAP and 3 of ATT header added).
    int linkPackets() const;
    /// Air time of one notification, in ms.
    double airTimeMs() const;
    /// The rate the device samples at for a sampling period of `tanSoLayMau` ms (Hz).
    double rateHz(int tanSoLayMau) const;
};

/// One connection interval of the conservative link, in ms.
inline constexpr double kConnectionIntervalMs = 30.0;
/// Air time of one 27-byte link-layer packet with its acknowledgement, in ms (1M PHY).
inline constexpr double kLinkPacketAirMs = 0.676;
/// Air time one adapter spends on its links' notifications in each interval, in ms.
inline constexpr double kAdapterBudgetMs = 15.0;

/// The traffic of a device of name key `deviceNameKey` on screen `screen`; none when the device
/// sends no sample stream there (the robot car's text, the hydroponics board, a controller board
/// outside the produce-dryer lesson).
std::optional<LinkCapacity> linkCapacityFor(const QString& deviceNameKey, ScreenId screen);

/// How a start at one sampling period loads the link of each device and the adapter.
struct LinkLoad {
    /// Some device's rate exceeds what its own link carries.
    bool deviceOver = false;
    /// Air time the devices together need per interval, in ms.
    double adapterMs = 0;
    bool adapterOver() const { return adapterMs > kAdapterBudgetMs; }
    bool exceeds() const { return deviceOver || adapterOver(); }
};

/// The load of a run started on `screen` at period `tanSoLayMau` on the devices of these
/// advertised names (each device once).
LinkLoad linkLoadFor(const QStringList& advertisedNames, int tanSoLayMau, ScreenId screen);

}  // namespace dolab
