// SPDX-License-Identifier: GPL-3.0-or-later

#include "acquisition/frames.h"

namespace dolab {
namespace {

// Most significant byte first. For example, 100 is written as 00 00 00 64.
void appendBe32(QByteArray& out, quint32 v) {
    out.append(char((v >> 24) & 0xFF));
    out.append(char((v >> 16) & 0xFF));
    out.append(char((v >> 8) & 0xFF));
    out.append(char(v & 0xFF));
}

}  // namespace

const QHash<QString, int>& defaultPortCodes() {
    static const QHash<QString, int> codes = {
        {"A1", 1}, {"A2", 2}, {"S1", 3}, {"S2", 4}, {"S3", 5}};
    return codes;
}

QByteArray startFrameGeneral(int tanSoLayMau) {
    QByteArray f;
    f.append(char(0x01));
    // A negative period wraps when converted to an unsigned 32-bit value.
    appendBe32(f, quint32(tanSoLayMau));
    return f;
}

QByteArray startFrameOscilloscope(int tanSoLayMau) {
    QByteArray f;
    f.append(char(0x03));
    // The milliseconds-to-microseconds product is formed in 64 bits, then truncated to 32. For
    // example, 1 ms gives 1000, written as 00 00 03 E8.
    appendBe32(f, quint32(qint64(tanSoLayMau) * 1000));
    return f;
}

QByteArray buildFrame(const QStringList& selectedPorts, const QHash<QString, int>& portCodes,
                      int tanSoLayMau) {
    QByteArray codes;
    for (const QString& port : selectedPorts) {
        const auto it = portCodes.constFind(port);
        // A port without a code is skipped silently, so the length byte counts only the codes
        // actually written.
        if (it != portCodes.constEnd()) codes.append(char(*it));
    }
    QByteArray f;
    // The length byte is the code count plus 3. For example, ports A1 and S1 at 100 ms build 05 00
    // 01 03 00 64 FF.
    f.append(char(codes.size() + 3));
    f.append(char(0x00));
    f.append(codes);
    // Only the low 16 bits of the period are sent. For example, 70000 ms is sent as 4464.
    const quint16 period = quint16(tanSoLayMau & 0xFFFF);
    f.append(char(period >> 8));
    f.append(char(period & 0xFF));
    f.append(char(0xFF));
    return f;
}

QByteArray startFrameProduceDryer(const QStringList& selectedPorts,
                                  const QHash<QString, int>& portCodes, int tanSoLayMau) {
    return QByteArray(1, char(0x02)) + buildFrame(selectedPorts, portCodes, tanSoLayMau);
}

QByteArray startFrameForScreen(ScreenId screenId, int tanSoLayMau, const QStringList& selectedPorts,
                               const QHash<QString, int>& portCodes) {
    if (screenId == ScreenId::Oscilloscope) return startFrameOscilloscope(tanSoLayMau);
    if (screenId == ScreenId::ProduceDryer)
        return startFrameProduceDryer(selectedPorts, portCodes, tanSoLayMau);
    // Every screen other than the oscilloscope and the produce dryer gets the general frame.
    return startFrameGeneral(tanSoLayMau);
}

QByteArray stopFrameByUser() { return QByteArray::fromHex("02790000ff"); }

// The two stop frames differ only in their last byte.
QByteArray stopFrameByRule() { return QByteArray::fromHex("0279000003"); }

}  // namespace dolab
