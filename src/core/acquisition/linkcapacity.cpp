// SPDX-License-Identifier: GPL-3.0-or-later

#include "acquisition/linkcapacity.h"

#include <algorithm>
#include <cmath>

#include "ultis/listcambien.h"

namespace dolab {
namespace {

// The sound sensor's waveform packets: 0x02, the pack number, 16-bit samples, 0x03 (an odd
// length; type byte 20 marks a float packet, which is not numbered).
std::optional<int> soundPackNumber(QByteArrayView p) {
    const qsizetype n = p.size();
    if (n < 3 || n % 2 == 0 || uchar(p[0]) != 0x02 || uchar(p[n - 1]) != 0x03) return std::nullopt;
    const int number = uchar(p[1]);
    if (number == 20) return std::nullopt;
    return number;
}

// How the figures follow, for every row: a link carries one full notification per 30 ms
// interval, so its highest rate is samplesPerNotification / 0.030 s. A notification of B bytes
// travels as ceil((B + 4 + 3) / 27) link-layer packets of 27 bytes (L2CAP and ATT headers
// added), each 0.676 ms on the air with its acknowledgement: 37 bytes at 1 Mbit/s (296 µs), the
// 150 µs gap, the 10-byte empty acknowledgement (80 µs) and the 150 µs gap before the next.
// The sensors fill a notification with about 20 ms of samples, at most 20 sample instants.

// Single-quantity sensor: 0x02, 20 floats LE, 0x03 = 82 bytes, 20 samples → 666.7 Hz; 4 packets,
// 2.70 ms.
constexpr LinkCapacity kGeneric{82, 20, 1};
// Voltage–current: 0x02, 20 × (16-bit voltage, 16-bit current), 0x03 = 82 bytes, 20 instants of
// two values → 666.7 Hz per channel; 4 packets, 2.70 ms.
constexpr LinkCapacity kVoltAmp{82, 20, 2};
// Photo-electric and altitude–acceleration: 0x02, 20 × two floats, 0x03 = 162 bytes, 20 instants
// → 666.7 Hz per channel; 7 packets, 4.73 ms.
constexpr LinkCapacity kFloatPairs{162, 20, 2};
// Motion: 0x02, 20 float positions, 0x03 = 82 bytes, 20 instants (the velocity is worked out
// here, not sent) → 666.7 Hz per channel; 4 packets, 2.70 ms.
constexpr LinkCapacity kMotion{82, 20, 2};
// Sound level: 0x02, type 20, 20 floats, 0x03 = 83 bytes, 20 samples → 666.7 Hz; 4 packets,
// 2.70 ms.
constexpr LinkCapacity kSoundLevel{83, 20, 1};
// Sound waveform on the oscilloscope, sampled at a fixed 10 kHz: 0x02, pack number, 50 × 16-bit,
// 0x03 = 103 bytes, 50 samples → 1666.7 Hz, below its own 10 kHz; 5 packets, 3.38 ms. Packets
// are numbered.
constexpr LinkCapacity kSoundWave{103, 50, 1, 10000.0, soundPackNumber};
// Controller board on the produce-dryer lesson: 0x02, L, five 16-bit port values, 0x03 = 13
// bytes, one instant per frame → 33.3 Hz; 1 packet, 0.68 ms.
constexpr LinkCapacity kBoardPorts{13, 1, 5};

}  // namespace

double LinkCapacity::maxRateHz() const {
    return samplesPerNotification * 1000.0 / kConnectionIntervalMs;
}

int LinkCapacity::linkPackets() const { return (notificationBytes + 7 + 26) / 27; }

double LinkCapacity::airTimeMs() const { return linkPackets() * kLinkPacketAirMs; }

double LinkCapacity::rateHz(int tanSoLayMau) const {
    if (fixedRateHz > 0) return fixedRateHz;
    return 1000.0 / std::max(tanSoLayMau, 1);
}

std::optional<LinkCapacity> linkCapacityFor(const QString& key, ScreenId screen) {
    if (key == QLatin1String("Car") || key == QLatin1String("BDK")) return std::nullopt;
    if (key == QLatin1String("Zelk")) {
        if (screen == ScreenId::ProduceDryer) return kBoardPorts;
        return std::nullopt;
    }
    if (key == QLatin1String("V&A")) return kVoltAmp;
    if (key == QLatin1String("QD") || key == QLatin1String("Alt_Acc")) return kFloatPairs;
    if (key == QLatin1String("Distance")) return kMotion;
    if (key == QLatin1String("SoundF"))
        return screen == ScreenId::Oscilloscope ? kSoundWave : kSoundLevel;
    return kGeneric;
}

LinkLoad linkLoadFor(const QStringList& advertisedNames, int tanSoLayMau, ScreenId screen) {
    LinkLoad load;
    for (const QString& name : advertisedNames) {
        const std::optional<LinkCapacity> link = linkCapacityFor(deviceNameKey(name, true), screen);
        if (!link) continue;
        const double rate = link->rateHz(tanSoLayMau);
        if (rate > link->maxRateHz() + 1e-9) load.deviceOver = true;
        // A link sends at most one notification per interval, however fast its device samples.
        const double perInterval =
            std::min(1.0, rate * kConnectionIntervalMs / 1000.0 / link->samplesPerNotification);
        load.adapterMs += perInterval * link->airTimeMs();
    }
    return load;
}

}  // namespace dolab
