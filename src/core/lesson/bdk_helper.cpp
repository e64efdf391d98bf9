// SPDX-License-Identifier: GPL-3.0-or-later

#include "lesson/bdk_helper.h"

#include <QPointer>
#include <exception>

#include "ble/bleclient.h"
#include "lesson/lessonframes.h"
#include "ultis/listcambien.h"
#include "util/log.h"

namespace dolab {
namespace {

QString errorText(const std::exception& e) {
    // BLE errors supply their own message. Any other exception falls back to what(), read as
    // UTF-8.
    if (const auto* ble = dynamic_cast<const BleError*>(&e)) return ble->message();
    return QString::fromUtf8(e.what());
}

using NameFilter = bool (*)(const QString&);

QCoro::Task<void> writeToControllers(BleClient& client, QList<SodoCambien> channels,
                                     QList<int> data, NameFilter accepts) {
    // The QPointer becomes null if the client is destroyed while the coroutine is suspended. It is
    // checked before each await on the client.
    QPointer<BleClient> alive(&client);
    QByteArray bytes;
    bytes.reserve(data.size());
    // The payload is built once, before any device is visited, and every write sends the same
    // bytes.
    for (int v : data) bytes.append(char(lesson::lowByte(v)));
    // The values' text is only for the console lines.
    const QString valuesText = lesson::intListText(data);

    // Devices that connect or go meanwhile do not change this call.
    for (const SodoCambien& channel : channels) {
        if (!alive) co_return;
        const BleDevice& device = channel.bluetoothDevice;
        // Channels with no device name, or whose name the filter rejects, are skipped without a
        // log line.
        if (!device.name || !accepts(*device.name)) continue;
        const QString name = *device.name;
        logLine(QStringLiteral("Đang gửi tới: ") + name);
        QList<BleService> services;
        try {
            services = co_await client.discoverServices(device.deviceId);
        } catch (const std::exception& e) {
            // Without the device's services the call ends: later devices get nothing.
            logLine(QStringLiteral("❌ Lỗi khi gửi tới ") + name + QStringLiteral(": ") +
                    errorText(e));
            co_return;
        }
        for (const BleService& service : std::as_const(services)) {
            // Only services and characteristics that match the expected UUIDs are written. Several
            // matching characteristics each get the bytes, one after the other.
            if (!uuidMatchesAny(service.uuid, serviceUuid())) continue;
            for (const QString& characteristic : service.characteristics) {
                if (!uuidMatchesAny(characteristic, characteristicUuid())) continue;
                // The client may have been destroyed during the previous write.
                if (!alive) co_return;
                try {
                    co_await client.write(device.deviceId, service.uuid, characteristic, bytes);
                    logLine(QStringLiteral("✅ Đã gửi ") + valuesText + QStringLiteral(" tới ") +
                            name + QStringLiteral(" (") + characteristic + QLatin1Char(')'));
                } catch (const std::exception& e) {
                    // A failed write is logged, and the loop goes on with the next characteristic.
                    logLine(QStringLiteral("❌ Lỗi khi gửi tới ") + name + QStringLiteral(": ") +
                            errorText(e));
                }
            }
        }
    }
}

}  // namespace

QCoro::Task<void> writeDataToBDK(BleClient& client, QList<SodoCambien> channels, QList<int> data) {
    // The filter chooses the byte-frame boards. The lists are moved, because the coroutine keeps
    // its own copies.
    co_await writeToControllers(client, std::move(channels), std::move(data),
                                &isByteFrameControllerName);
}

QCoro::Task<void> writeStringData(BleClient& client, QList<SodoCambien> channels, QString text) {
    QList<int> codes;
    codes.reserve(text.size());
    // Each UTF-16 code unit is sent as one value, and only its low byte goes on the air.
    for (QChar c : std::as_const(text)) codes << int(c.unicode());
    co_await writeToControllers(client, std::move(channels), std::move(codes), &isCarName);
}

void sendCarCommand(BleClient& client, const QList<SodoCambien>& channels, const QString& command) {
    const QString line = command + QLatin1Char('\n');
    // The returned task is not awaited, so the write continues on its own. This console line can
    // appear before the write's own lines.
    writeStringData(client, channels, line);
    logLine(QStringLiteral("Car Command: ") + line);
}

}  // namespace dolab
