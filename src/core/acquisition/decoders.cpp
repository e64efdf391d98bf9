// SPDX-License-Identifier: GPL-3.0-or-later

#include "acquisition/decoders.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "model/channelkey.h"
#include "ultis/listcambien.h"
#include "util/log.h"

namespace dolab {
namespace {

inline const uchar* rawBytes(QByteArrayView p) { return reinterpret_cast<const uchar*>(p.data()); }

inline float readF32(const uchar* p) {
    quint32 raw;
    std::memcpy(&raw, p, 4);
    return std::bit_cast<float>(qFromLittleEndian(raw));
}

inline quint16 readU16(const uchar* p) { return quint16(p[0] | (p[1] << 8)); }

void logNotMultiple(int divisor, qsizetype length) {
    logLine(QStringLiteral("BLE: Payload không chia hết cho %1: %2").arg(divisor).arg(length));
}

// Values decoded per stretch handed to the sink. A payload is at most 512 bytes, so one stretch
// per channel is the rule; longer input (never sent by a device) takes several.
constexpr int kBlock = 128;

// Decodes `count` values per channel through `fill(start, n, channels)`, which writes values
// start … start + n − 1 of each channel, and hands each stretch to `out`, channel 0 first.
template <int Channels, typename Fill>
void decodeInBlocks(int count, SampleSink& out, Fill fill) {
    std::array<std::array<double, kBlock>, Channels> block;
    for (int start = 0; start < count; start += kBlock) {
        const int n = std::min(kBlock, count - start);
        fill(start, n, block);
        for (int c = 0; c < Channels; ++c)
            out.append(c, std::span<const double>(block[size_t(c)].data(), size_t(n)));
    }
}

// The framing every two-channel payload shares: whole samples of `bytes` bytes between the
// markers (a console line and nothing otherwise), each read by `read(sample, first, second)`
// into the two channels, 0 then 1.
template <typename Read>
int decodePairs(QByteArrayView payload, SampleSink& out, int bytes, Read read) {
    const qsizetype m = payload.size() - 2;
    if (m < 0) return 0;
    if (m % bytes != 0) {
        logNotMultiple(bytes, m);
        return 0;
    }
    const int count = int(m / bytes);
    const uchar* p = rawBytes(payload) + 1;
    decodeInBlocks<2>(count, out, [&](int start, int k, auto& v) {
        for (int i = 0; i < k; ++i) read(p + bytes * (start + i), v[0][size_t(i)], v[1][size_t(i)]);
    });
    return count;
}

// Two float LE values per 8-byte group, the first to channel 0, the second to channel 1;
// payloads under 10 bytes are ignored.
int decodeFloatPairs(QByteArrayView payload, SampleSink& out) {
    if (payload.size() < 10) return 0;
    return decodePairs(payload, out, 8, [](const uchar* q, double& a, double& b) {
        a = readF32(q);
        b = readF32(q + 4);
    });
}

QString entryName(int position) { return cambiens().value(position).name; }

}  // namespace

int decodeGeneric(QByteArrayView payload, SampleSink& out) {
    const qsizetype n = payload.size();
    if (n < 2 || (n - 2) % 4 != 0) return -1;
    const int count = int((n - 2) / 4);
    const uchar* p = rawBytes(payload) + 1;
    decodeInBlocks<1>(count, out, [p](int start, int k, auto& v) {
        for (int i = 0; i < k; ++i) v[0][size_t(i)] = readF32(p + 4 * (start + i));
    });
    return count;
}

int xuLyDulieuDongap(QByteArrayView payload, SampleSink& out) {
    return decodePairs(payload, out, 4, [](const uchar* q, double& voltage, double& current) {
        voltage = readU16(q) / 100.0 - 24;
        current = readU16(q + 2) / 1000.0 - 2;
    });
}

int xuLyDulieuQuangdien(QByteArrayView payload, SampleSink& out) {
    return decodeFloatPairs(payload, out);
}

int xuLyDulieuDocao(QByteArrayView payload, SampleSink& out) {
    return decodeFloatPairs(payload, out);
}

int xuLyDulieuChuyenDong(QByteArrayView payload, SampleSink& out,
                         std::optional<double>& lastPosition, int tanSoLayMau) {
    const double seconds = tanSoLayMau / 1000.0;
    return decodePairs(payload, out, 4, [&](const uchar* q, double& position, double& velocity) {
        position = readF32(q);
        velocity = lastPosition ? (position - *lastPosition) / seconds : 0.0;
        lastPosition = position;
    });
}

int xuLyDulieuAmthanh(QByteArrayView payload, SampleSink& out, PackGroup& group) {
    const qsizetype n = payload.size();
    if (n < 3) return 0;
    const uchar* p = rawBytes(payload);
    const int type = p[1];
    const qsizetype m = n - 3;
    if (type == 20) {
        if (m % 4 != 0) {
            logNotMultiple(4, m);
            return 0;
        }
        const int count = int(m / 4);
        decodeInBlocks<1>(count, out, [p](int start, int k, auto& v) {
            for (int i = 0; i < k; ++i) v[0][size_t(i)] = readF32(p + 2 + 4 * (start + i));
        });
        return count;
    }
    if (n % 2 == 0) {
        logNotMultiple(2, m);
        return 0;
    }
    const int count = int(m / 2);
    // A BLE payload is at most 512 bytes, so the packet fits the stack buffer; larger input
    // (never sent by a device) takes the heap path.
    std::array<double, 256> local;
    std::vector<double> heap;
    double* samples = local.data();
    if (count > int(local.size())) {
        heap.resize(size_t(count));
        samples = heap.data();
    }
    for (int i = 0; i < count; ++i) samples[i] = readU16(p + 2 + 2 * i) / 1000.0 - 10;
    if (!group.addPack(type, std::span<const double>(samples, size_t(count)))) return 0;
    const int merged = int(group.mergedSize());
    group.forEachPack([&out](std::span<const double> pack) { out.append(0, pack); });
    group.reset();
    return merged;
}

std::optional<std::vector<int>> parseDueFrame(QByteArrayView payload) {
    const qsizetype n = payload.size();
    if (n < 4) return std::nullopt;
    const uchar* p = rawBytes(payload);
    if (p[0] != 0x02 || p[n - 1] != 0x03) {
        logLine(QStringLiteral("Frame error: wrong markers"));
        return std::nullopt;
    }
    if (p[1] != n - 3) {
        logLine(QStringLiteral("Frame error: len mismatch"));
        return std::nullopt;
    }
    std::vector<int> values;
    values.reserve(size_t(n / 2));
    for (qsizetype i = 2; i < n - 1; i += 2) values.push_back((p[i] << 8) | p[i + 1]);
    return values;
}

bool xuLyDuLieuStem(QByteArrayView payload, SampleSink& out, int portCount) {
    const std::optional<std::vector<int>> values = parseDueFrame(payload);
    if (!values) return false;
    if (values->size() != size_t(portCount)) {
        logLine(QStringLiteral("Frame error: port count mismatch"));
        return false;
    }
    for (int i = 0; i < portCount; ++i) {
        const double value = (*values)[size_t(i)];
        out.append(i, std::span<const double>(&value, 1));
    }
    return true;
}

QString genericChannelKey(const QString& advertisedName) {
    const Cambien* entry = findCambien(deviceNameKey(advertisedName));
    return ChannelKey{advertisedName, entry ? entry->name : QString()}.text();
}

QString channelKeyFor(const QString& advertisedName, int position) {
    return ChannelKey{advertisedName, entryName(position)}.text();
}

QString reportingUnit(int position) {
    if (position < 0 || position >= cambiens().size()) return QString();
    const Cambien& c = cambiens()[position];
    if (!c.donvi || c.donvi->isEmpty()) return QString();
    if (c.heso) {
        for (qsizetype i = 0; i < c.heso->size() && i < c.donvi->size(); ++i)
            if ((*c.heso)[i] == HesoPair{1, 0}) return c.donvi->at(i);
    }
    return c.donvi->first();
}

}  // namespace dolab
