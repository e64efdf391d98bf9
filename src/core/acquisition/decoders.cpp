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

inline const uchar* bytes(QByteArrayView p) { return reinterpret_cast<const uchar*>(p.data()); }

inline float readF32(const uchar* p) {
    quint32 raw;
    std::memcpy(&raw, p, 4);
    return std::bit_cast<float>(qFromLittleEndian(raw));
}

// Makes room for `extra` more samples with geometric growth (an exact reserve would reallocate
// the whole list on every payload).
inline void makeRoom(std::vector<double>& list, size_t extra) {
    const size_t needed = list.size() + extra;
    if (needed > list.capacity()) list.reserve(std::max(needed, 2 * list.capacity()));
}

inline quint16 readU16(const uchar* p) { return quint16(p[0] | (p[1] << 8)); }

void logNotMultiple(int divisor, qsizetype length) {
    logLine(QStringLiteral("BLE: Payload không chia hết cho %1: %2").arg(divisor).arg(length));
}

// Two float LE values per 8-byte group, the first to `a`, the second to `b`.
int decodeFloatPairs(QByteArrayView payload, PendingSamples& pending, ChannelSlot& a,
                     ChannelSlot& b) {
    const qsizetype n = payload.size();
    if (n < 10) return 0;
    if ((n - 2) % 8 != 0) {
        logNotMultiple(8, n - 2);
        return 0;
    }
    const int count = int((n - 2) / 8);
    const uchar* p = bytes(payload) + 1;
    BatchLock::Guard guard(pending.lock());
    const int ia = pending.ensure(a);
    const int ib = pending.ensure(b);
    std::vector<double>& va = pending.at(ia);
    std::vector<double>& vb = pending.at(ib);
    makeRoom(va, size_t(count));
    makeRoom(vb, size_t(count));
    for (int i = 0; i < count; ++i, p += 8) {
        va.push_back(readF32(p));
        vb.push_back(readF32(p + 4));
    }
    return count;
}

QString entryName(int position) { return cambiens().value(position).name; }

}  // namespace

int decodeGeneric(QByteArrayView payload, PendingSamples& pending, ChannelSlot& channel) {
    const qsizetype n = payload.size();
    if (n < 2 || (n - 2) % 4 != 0) return -1;
    const int count = int((n - 2) / 4);
    const uchar* p = bytes(payload) + 1;
    BatchLock::Guard guard(pending.lock());
    std::vector<double>& list = pending.list(channel);
    const size_t old = list.size();
    list.resize(old + size_t(count));
    double* out = list.data() + old;
    for (int i = 0; i < count; ++i) out[i] = readF32(p + 4 * i);
    return count;
}

int xuLyDulieuDongap(QByteArrayView payload, PendingSamples& pending, ChannelSlot& voltage,
                     ChannelSlot& current) {
    const qsizetype n = payload.size();
    if (n < 2) return 0;
    if ((n - 2) % 4 != 0) {
        logNotMultiple(4, n - 2);
        return 0;
    }
    const int count = int((n - 2) / 4);
    const uchar* p = bytes(payload) + 1;
    BatchLock::Guard guard(pending.lock());
    const int iv = pending.ensure(voltage);
    const int ic = pending.ensure(current);
    std::vector<double>& vv = pending.at(iv);
    std::vector<double>& vc = pending.at(ic);
    makeRoom(vv, size_t(count));
    makeRoom(vc, size_t(count));
    for (int i = 0; i < count; ++i, p += 4) {
        vv.push_back(readU16(p) / 100.0 - 24);
        vc.push_back(readU16(p + 2) / 1000.0 - 2);
    }
    return count;
}

int xuLyDulieuQuangdien(QByteArrayView payload, PendingSamples& pending, ChannelSlot& voltage,
                        ChannelSlot& current) {
    return decodeFloatPairs(payload, pending, voltage, current);
}

int xuLyDulieuDocao(QByteArrayView payload, PendingSamples& pending, ChannelSlot& altitude,
                    ChannelSlot& acceleration) {
    return decodeFloatPairs(payload, pending, altitude, acceleration);
}

int xuLyDulieuChuyenDong(QByteArrayView payload, PendingSamples& pending, ChannelSlot& position,
                         ChannelSlot& velocity, std::optional<double>& lastPosition,
                         int tanSoLayMau) {
    const qsizetype n = payload.size();
    if (n < 2) return 0;
    if ((n - 2) % 4 != 0) {
        logNotMultiple(4, n - 2);
        return 0;
    }
    const int count = int((n - 2) / 4);
    const double seconds = tanSoLayMau / 1000.0;
    const uchar* p = bytes(payload) + 1;
    BatchLock::Guard guard(pending.lock());
    const int ip = pending.ensure(position);
    const int iv = pending.ensure(velocity);
    std::vector<double>& vp = pending.at(ip);
    std::vector<double>& vv = pending.at(iv);
    makeRoom(vp, size_t(count));
    makeRoom(vv, size_t(count));
    for (int i = 0; i < count; ++i, p += 4) {
        const double pos = readF32(p);
        vv.push_back(lastPosition ? (pos - *lastPosition) / seconds : 0.0);
        vp.push_back(pos);
        lastPosition = pos;
    }
    return count;
}

int xuLyDulieuAmthanh(QByteArrayView payload, PendingSamples& pending, ChannelSlot& sound,
                      PackGroup& group) {
    const qsizetype n = payload.size();
    if (n < 3) return 0;
    const uchar* p = bytes(payload);
    const int type = p[1];
    const qsizetype m = n - 3;
    if (type == 20) {
        if (m % 4 != 0) {
            logNotMultiple(4, m);
            return 0;
        }
        const int count = int(m / 4);
        BatchLock::Guard guard(pending.lock());
        std::vector<double>& list = pending.list(sound);
        makeRoom(list, size_t(count));
        for (int i = 0; i < count; ++i) list.push_back(readF32(p + 2 + 4 * i));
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
    {
        BatchLock::Guard guard(pending.lock());
        group.mergeInto(pending.list(sound));
    }
    group.reset();
    return merged;
}

std::optional<std::vector<int>> parseDueFrame(QByteArrayView payload) {
    const qsizetype n = payload.size();
    if (n < 4) return std::nullopt;
    const uchar* p = bytes(payload);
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

bool xuLyDuLieuStem(QByteArrayView payload, PendingSamples& pending, std::span<ChannelSlot> ports) {
    const std::optional<std::vector<int>> values = parseDueFrame(payload);
    if (!values) return false;
    if (values->size() != ports.size()) {
        logLine(QStringLiteral("Frame error: port count mismatch"));
        return false;
    }
    for (size_t i = 0; i < ports.size(); ++i) {
        BatchLock::Guard guard(pending.lock());
        pending.list(ports[i]).push_back(double((*values)[i]));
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
