// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Byte packing used by the virtual devices: the payload and frame layouts of the real devices
// mix little-endian floats and 16-bit values with big-endian integers.

#include <QByteArray>
#include <cstdint>
#include <cstring>

namespace dolab::sim {

inline void putFloatLE(QByteArray& out, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 4; ++i) out.append(char((bits >> (8 * i)) & 0xFF));
}

inline void putU16LE(QByteArray& out, std::uint16_t v) {
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

inline void putU16BE(QByteArray& out, std::uint16_t v) {
    out.append(char(v >> 8));
    out.append(char(v & 0xFF));
}

inline std::uint8_t byteAt(const QByteArray& b, int i) { return std::uint8_t(b.at(i)); }

inline std::uint32_t u32BE(const QByteArray& b, int at) {
    return (std::uint32_t(byteAt(b, at)) << 24) | (std::uint32_t(byteAt(b, at + 1)) << 16) |
           (std::uint32_t(byteAt(b, at + 2)) << 8) | std::uint32_t(byteAt(b, at + 3));
}

inline std::uint32_t u32LE(const QByteArray& b, int at) {
    return std::uint32_t(byteAt(b, at)) | (std::uint32_t(byteAt(b, at + 1)) << 8) |
           (std::uint32_t(byteAt(b, at + 2)) << 16) | (std::uint32_t(byteAt(b, at + 3)) << 24);
}

inline float floatLE(const QByteArray& b, int at) {
    const std::uint32_t bits = u32LE(b, at);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

/// A value clamped into 0…65535 and rounded to the nearest integer.
inline std::uint16_t toU16(double v) {
    if (!(v > 0)) return 0;
    if (v >= 65535) return 65535;
    return std::uint16_t(v + 0.5);
}

}  // namespace dolab::sim
