// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace dolab {

/// A device as the BLE client describes it: the platform device id and the advertised name
/// (absent when the device advertises none). Channels of one combined device share one record.
struct BleDevice {
    QString deviceId;
    std::optional<QString> name;

    QString nameOr(const QString& fallback) const { return name ? *name : fallback; }
    bool operator==(const BleDevice& o) const = default;
};

/// One discovered GATT service: its UUID and the UUIDs of its characteristics, as the client
/// reports them (lower-case 128-bit form without braces).
struct BleService {
    QString uuid;
    QStringList characteristics;
};

/// What a scan passes on: a result passes when it advertises one of `services` or its name begins
/// with one of `namePrefixes`.
struct BleScanFilter {
    QStringList services;
    QStringList namePrefixes;
};

/// A connection change as the client reports it. `requested` is true when the application itself
/// asked for the disconnection (remove button, CSV import, closing the application).
struct BleConnectionChange {
    QString deviceId;
    bool connected = false;
    QString error;
    bool requested = false;
};

/// Every failure of a BLE operation reaches the caller as this exception; `what()` is the text
/// that the log lines print after their prefix.
class BleError : public std::runtime_error {
public:
    explicit BleError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

/// The computer's Bluetooth adapter: missing, switched off (or its radio), or ready.
enum class AdapterState { None, Off, On };

/// The error of an operation other than connect and disconnect on a device that has no link.
inline QString notConnectedText(const QString& deviceId) {
    return QStringLiteral("Thiết bị chưa kết nối: ") + deviceId;
}

/// The error of an operation whose client was destroyed while it waited.
inline QString clientGoneText() { return QStringLiteral("Trình kết nối Bluetooth đã đóng"); }

}  // namespace dolab

Q_DECLARE_METATYPE(dolab::BleDevice)
Q_DECLARE_METATYPE(dolab::BleConnectionChange)
