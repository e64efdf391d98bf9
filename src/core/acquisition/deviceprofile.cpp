// SPDX-License-Identifier: GPL-3.0-or-later

#include "acquisition/deviceprofile.h"

#include "acquisition/decoders.h"
#include "model/channelkey.h"
#include "ultis/listcambien.h"

namespace dolab {
namespace {

// Wraps whatever count the decoder returns, negative included, so a decoder routed through here
// always hands the stop rule a value; only `generic` maps a negative count to nothing.
std::optional<int> counted(int k) { return k; }

// The decoder state and sampling period are unused: a generic payload decodes on its own.
std::optional<int> generic(QByteArrayView payload, SampleSink& out, DecoderState&, int) {
    const int k = decodeGeneric(payload, out);
    if (k < 0) return std::nullopt;  // discarded whole: the stop rule does not see it
    return k;
}

std::optional<int> voltAmp(QByteArrayView payload, SampleSink& out, DecoderState&, int) {
    return counted(xuLyDulieuDongap(payload, out));
}

std::optional<int> photoElectric(QByteArrayView payload, SampleSink& out, DecoderState&, int) {
    return counted(xuLyDulieuQuangdien(payload, out));
}

std::optional<int> altitudeAcceleration(QByteArrayView payload, SampleSink& out, DecoderState&,
                                        int) {
    return counted(xuLyDulieuDocao(payload, out));
}

std::optional<int> motion(QByteArrayView payload, SampleSink& out, DecoderState& state,
                          int tanSoLayMau) {
    // The last position is kept in the shared state so each payload can be decoded against the
    // previous one, together with the sampling period.
    return counted(xuLyDulieuChuyenDong(payload, out, state.lastPosition, tanSoLayMau));
}

std::optional<int> sound(QByteArrayView payload, SampleSink& out, DecoderState& state, int) {
    // The pack group carries the sound sensor's partly assembled group from one payload to the
    // next.
    return counted(xuLyDulieuAmthanh(payload, out, state.packGroup));
}

// One channel of the device's own entry, stored under the device's name in the unit chosen for
// it: every single sensor.
const std::vector<ChannelProfile> kOwnChannel = {{-1, true, true}};

// Two channels of the given entries, each stored under its channel key in its reporting unit.
std::vector<ChannelProfile> twoChannels(int first, int second) {
    // Both channels take their key and reporting unit from their catalogue entries; their order
    // must match the order the decoder writes channels in.
    return {{first, false, false}, {second, false, false}};
}

}  // namespace

const DeviceProfiles& DeviceProfiles::builtIn() {
    // Built once, on first use. Row order matters: `forKey` returns the first row whose key
    // matches, and the empty-key row is the fallback. The car's row has no decoder and no
    // channels, because its text never reaches a decoder.
    static const DeviceProfiles table({
        {QString(), PayloadRoute::Samples, generic, kOwnChannel},
        {QStringLiteral("V&A"), PayloadRoute::Samples, voltAmp,
         twoChannels(pos::Voltage, pos::Current)},
        {QStringLiteral("QD"), PayloadRoute::Samples, photoElectric,
         twoChannels(pos::Voltage, pos::Current)},
        {QStringLiteral("Alt_Acc"), PayloadRoute::Samples, altitudeAcceleration,
         twoChannels(pos::Altitude, pos::ZAccel)},
        {QStringLiteral("Distance"), PayloadRoute::Samples, motion,
         twoChannels(pos::Position, pos::Velocity)},
        {QStringLiteral("SoundF"), PayloadRoute::Samples, sound, kOwnChannel},
        {QStringLiteral("Zelk"), PayloadRoute::BoardFrames, generic, kOwnChannel},
        {QStringLiteral("Car"), PayloadRoute::Text, nullptr, {}},
    });
    return table;
}

const DeviceProfile& DeviceProfiles::forKey(const QString& deviceNameKey) const {
    const DeviceProfile* fallback = nullptr;
    // For example, "Zelk" returns its own row and an unknown key such as "XYZ" returns the
    // empty-key row. An empty `deviceNameKey` never matches a keyed row, so it always ends at the
    // fallback.
    for (const DeviceProfile& row : rows_) {
        if (!row.key.isEmpty() && row.key == deviceNameKey) return row;
        if (row.key.isEmpty() && !fallback) fallback = &row;
    }
    if (fallback) return *fallback;
    // Reached only by a table without an empty-key row. The built-in table's first row has an
    // empty key, so this call returns at once.
    return builtIn().forKey(QString());
}

QString channelKeyOf(const QString& advertisedName, const ChannelProfile& channel) {
    // A position of -1 means the channel is the device's own entry, keyed by the device name
    // alone.
    if (channel.position < 0) return genericChannelKey(advertisedName);
    return channelKeyFor(advertisedName, channel.position);
}

QString storedNameOf(const QString& advertisedName, const ChannelProfile& channel) {
    return channel.storedUnderDevice ? advertisedName : channelKeyOf(advertisedName, channel);
}

QString unitOf(const ChannelProfile& channel, const QString& connectedUnit) {
    if (channel.unitOfConnection) return connectedUnit;
    // A channel of the device's own entry that does not use the connection's unit gets an empty
    // unit.
    return channel.position < 0 ? QString() : reportingUnit(channel.position);
}

bool reachesStopRule(const DeviceProfile& profile, bool lessonScreen) {
    // Text never reaches the stop rule. Board frames reach it only away from the lesson screens.
    return profile.route == PayloadRoute::Samples ||
           (profile.route == PayloadRoute::BoardFrames && !lessonScreen);
}

std::optional<int> dispatchPayload(const DeviceProfile& profile, DecoderState& state,
                                   QByteArrayView payload, SampleSink& out, bool lessonScreen,
                                   int tanSoLayMau, int portCount) {
    // On a lesson screen, board frames go straight to the ports without a marker check. They
    // return nothing, so the stop rule never counts them.
    if (profile.route == PayloadRoute::BoardFrames && lessonScreen) {
        xuLyDuLieuStem(payload, out, portCount);
        return std::nullopt;
    }
    // This also covers a route whose decoder is null, such as the car's text.
    if (!reachesStopRule(profile, lessonScreen) || !profile.decode) return std::nullopt;
    const qsizetype n = payload.size();
    // Requires at least two bytes, 0x02 first and 0x03 last. The two-byte payload 02 03 passes and
    // reaches the decoder with an empty body.
    if (n <= 1 || uchar(payload[0]) != 0x02 || uchar(payload[n - 1]) != 0x03) return std::nullopt;
    // The decoder receives the whole payload, markers included.
    return profile.decode(payload, out, state, tanSoLayMau);
}

}  // namespace dolab
