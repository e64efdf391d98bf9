// SPDX-License-Identifier: GPL-3.0-or-later

#include "acquisition/devicedispatch.h"

#include <QHash>

#include "acquisition/decoders.h"

namespace dolab {

// Picks a decoder kind from a device-name key and routes each notification payload to that
// decoder, returning the samples per channel that the stop rule counts. A key not in the table
// falls back to Generic. dispatchPayload handles a board on a lesson screen and a car before the
// 0x02 … 0x03 marker check, and reachesStopRule is false in exactly those two cases.
DecoderKind decoderKindFor(const QString& deviceNameKey) {
    // Built on the first call and shared by every later call.
    static const QHash<QString, DecoderKind> kinds = {
        {QStringLiteral("V&A"), DecoderKind::Dongap},
        {QStringLiteral("SoundF"), DecoderKind::Amthanh},
        {QStringLiteral("QD"), DecoderKind::Quangdien},
        {QStringLiteral("Alt_Acc"), DecoderKind::Docao},
        {QStringLiteral("Distance"), DecoderKind::ChuyenDong},
        {QStringLiteral("Zelk"), DecoderKind::Zelk},
        {QStringLiteral("Car"), DecoderKind::Car}};
    return kinds.value(deviceNameKey, DecoderKind::Generic);
}

bool reachesStopRule(const DeviceDecoder& d, bool lessonScreen) {
    return d.kind != DecoderKind::Car && !(d.kind == DecoderKind::Zelk && lessonScreen);
}

std::optional<int> dispatchPayload(DeviceDecoder& d, QByteArrayView payload, SampleSink& out,
                                   bool lessonScreen, int tanSoLayMau) {
    // This comes before the marker check because parseDueFrame checks and logs the markers itself.
    // The result is dropped because port values never go to a run.
    if (d.kind == DecoderKind::Zelk && lessonScreen) {
        xuLyDuLieuStem(payload, out, int(d.portSlots.size()));
        return std::nullopt;
    }
    if (d.kind == DecoderKind::Car) return std::nullopt;
    const qsizetype n = payload.size();
    if (n <= 1 || uchar(payload[0]) != 0x02 || uchar(payload[n - 1]) != 0x03) return std::nullopt;

    switch (d.kind) {
        case DecoderKind::Dongap:
            return xuLyDulieuDongap(payload, out);
        case DecoderKind::Quangdien:
            return xuLyDulieuQuangdien(payload, out);
        case DecoderKind::Docao:
            return xuLyDulieuDocao(payload, out);
        case DecoderKind::ChuyenDong:
            // Both pointers are dereferenced without a check, so the caller must set lastPosition
            // for ChuyenDong and packGroup for Amthanh.
            return xuLyDulieuChuyenDong(payload, out, *d.lastPosition, tanSoLayMau);
        case DecoderKind::Amthanh:
            return xuLyDulieuAmthanh(payload, out, *d.packGroup);
        default: {
            const int k = decodeGeneric(payload, out);
            if (k < 0) return std::nullopt;  // discarded whole: the stop rule does not see it
            return k;
        }
    }
}

}  // namespace dolab
