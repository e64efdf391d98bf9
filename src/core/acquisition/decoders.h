// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>
#include <span>
#include <vector>

#include "acquisition/packgroup.h"
#include "acquisition/samplesink.h"

namespace dolab {

// Payload decoders. Each is a function of the payload bytes and the state it needs (the device's
// last position or sound-packet group, the sampling period); each writes what it decodes to a
// sink, channel by channel, and at most one console line for a malformed payload. Decoders other
// than `parseDueFrame` expect a payload the handler has already checked for its 0x02 … 0x03
// markers (at least 2 bytes).

/// Generic sensor payload: float LE samples between the markers. Returns the number of samples
/// appended, or -1 when the payload is discarded (length not 2 + 4k); nothing is logged.
int decodeGeneric(QByteArrayView payload, SampleSink& out);

/// "V&A": 16-bit LE pairs, voltage (channel 0) = u / 100 − 24, current (channel 1) = w / 1000 − 2.
/// Returns the number of pairs; a length not 2 + 4k is logged and discarded (0).
int xuLyDulieuDongap(QByteArrayView payload, SampleSink& out);

/// "QD": float LE pairs (voltage, current). Returns the number of pairs; payloads under 10 bytes
/// are ignored silently, a length not 2 + 8k is logged and discarded (0).
int xuLyDulieuQuangdien(QByteArrayView payload, SampleSink& out);

/// "Alt_Acc": float LE pairs (altitude, vertical acceleration); same rules as "QD".
int xuLyDulieuDocao(QByteArrayView payload, SampleSink& out);

/// "Distance": float LE positions (channel 0); each velocity (channel 1) is (p − last) / (period
/// in s), 0 when the device has no last position yet. `lastPosition` is updated. Returns the
/// number of positions.
int xuLyDulieuChuyenDong(QByteArrayView payload, SampleSink& out,
                         std::optional<double>& lastPosition, int tanSoLayMau);

/// "SoundF": type byte 20 carries float LE samples; any other type byte is the number of a 16-bit
/// packet (sample = u / 1000 − 10) collected in `group` until four consecutive packets are held.
/// Returns the samples appended (a float packet's count, a completed group's merged count, else 0).
int xuLyDulieuAmthanh(QByteArrayView payload, SampleSink& out, PackGroup& group);

/// Controller-board frame: 0x02, L = n − 3, 16-bit BE values, 0x03 (with an odd L the last value
/// takes the end marker as its low byte). No value for a frame under 4 bytes (silently) or with
/// wrong markers or length (one console line each).
std::optional<std::vector<int>> parseDueFrame(QByteArrayView payload);

/// A controller-board frame on a lesson screen: value i goes to channel i of `out` (one channel per
/// selected port, in order). False when the frame is dropped (bad frame, or a value count that
/// differs from `portCount`: "Frame error: port count mismatch").
bool xuLyDuLieuStem(QByteArrayView payload, SampleSink& out, int portCount);

/// Channel key of a generic device: advertised name, "," and the catalogue name of its
/// device-name key (empty when the catalogue has none).
QString genericChannelKey(const QString& advertisedName);
/// Advertised name, "," and the name of the catalogue entry at `position`.
QString channelKeyFor(const QString& advertisedName, int position);
/// The unit a catalogue entry's device reports in: the unit whose conversion pair is [1, 0]
/// (the first unit when none is, "" when the entry has no units).
QString reportingUnit(int position);

}  // namespace dolab
