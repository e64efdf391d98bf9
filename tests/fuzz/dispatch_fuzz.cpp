// SPDX-License-Identifier: GPL-3.0-or-later

// Notification payloads through the device dispatch, with every decoder's state kept across the
// payloads of one input, as a connected device's notifications would; and every payload through
// the controller-board frame parser on its own.
#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QStringList>

#include "acquisition/decoders.h"
#include "acquisition/deviceprofile.h"
#include "fuzzsupport.h"

using namespace dolab;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    static const QStringList names = {"V&A",      "SoundF", "QD",  "Alt_Acc",
                                      "Distance", "Zelk",   "Car", "Temp"};
    const QString name = names[in.ConsumeIntegralInRange<int>(0, int(names.size()) - 1)];
    const bool lessonScreen = in.ConsumeBool();
    const int tanSoLayMau = in.ConsumeIntegral<int>();

    DecoderState state;
    PendingSamples pending;
    const DeviceProfile& profile = DeviceProfiles::builtIn().forKey(name);
    std::vector<ChannelSlot> channels = {ChannelSlot{name + QStringLiteral(",a")},
                                         ChannelSlot{name + QStringLiteral(",b")}};
    std::vector<ChannelSlot> portSlots;
    const int ports = in.ConsumeIntegralInRange<int>(0, 5);
    for (int i = 0; i < ports; ++i)
        portSlots.push_back(ChannelSlot{name + QStringLiteral(",port") + QString::number(i)});
    const bool twoChannels = profile.channels.size() == 2;

    while (in.remaining_bytes() > 0) {
        const std::string bytes = in.ConsumeRandomLengthString(600);
        const QByteArray payload(bytes.data(), qsizetype(bytes.size()));
        parseDueFrame(payload);

        const size_t before0 = pending.list(channels[0]).size();
        const size_t before1 = pending.list(channels[1]).size();
        std::optional<int> k;
        {
            const bool toPorts = !reachesStopRule(profile, lessonScreen);
            PendingSink sink(pending, toPorts ? std::span<ChannelSlot>(portSlots)
                                              : std::span<ChannelSlot>(channels));
            k = dispatchPayload(profile, state, payload, sink, lessonScreen, tanSoLayMau, ports);
        }
        if (k) {
            // The stop rule counts k samples per channel: the decoder must have appended exactly
            // k to each.
            FUZZ_CHECK(*k >= 0);
            FUZZ_CHECK(pending.list(channels[0]).size() == before0 + size_t(*k));
            if (twoChannels) FUZZ_CHECK(pending.list(channels[1]).size() == before1 + size_t(*k));
        }
        if (pending.sampleCount() > 100000) pending.emptyAll();  // a batch tick
    }
    return 0;
}
