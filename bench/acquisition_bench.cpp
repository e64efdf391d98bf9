// SPDX-License-Identifier: GPL-3.0-or-later

// Decoder and notification-handler throughput. A BLE link carries well under 0.2 MB/s, so these
// figures show how far decoding stays from limiting a run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstring>

#include "acquisition/decoders.h"
#include "acquisition/runcontrol.h"
#include "ble/bleclient.h"
#include "nullbleclient.h"
#include "state/appstate.h"
#include "store/runhistory.h"
#include "ultis/listcambien.h"

using namespace dolab;

namespace {

// Each payload carries 20 samples per channel, so a generic frame is 1 + 20 × 4 + 1 = 82 bytes.
constexpr int kSamples = 20;
constexpr int kDrainEvery = 1024;  // pending lists are emptied as often as a batch tick would

// Builds a frame of one 0x02 byte, then the floats 20.0, 20.25, … 24.75 as 4-byte little-endian
// patterns, then one 0x03 byte.
QByteArray genericPayload() {
    QByteArray p(1, char(0x02));
    for (int i = 0; i < kSamples; ++i) {
        const float v = 20.0f + 0.25f * float(i);
        quint32 raw;
        // The float's bits are copied into an integer so that qToLittleEndian can order its bytes
        // the same way on any host.
        std::memcpy(&raw, &v, 4);
        char le[4];
        qToLittleEndian(raw, le);
        p.append(le, 4);
    }
    p.append(char(0x03));
    return p;
}

// Twenty pairs of 16-bit values (2400 + i, then 2000 + i), each low byte first, between the same
// 0x02 and 0x03 bytes: 82 bytes in all.
QByteArray dongapPayload() {
    QByteArray p(1, char(0x02));
    for (int i = 0; i < kSamples; ++i) {
        const quint16 u = quint16(2400 + i), w = quint16(2000 + i);
        // Low byte first, so for example u = 2400 = 0x0960 is written as 0x60, then 0x09.
        p.append(char(u & 0xFF)).append(char(u >> 8)).append(char(w & 0xFF)).append(char(w >> 8));
    }
    p.append(char(0x03));
    return p;
}

// The four 16-bit packets of one sound group.
QList<QByteArray> soundGroup() {
    QList<QByteArray> packs;
    for (int n = 0; n < 4; ++n) {
        QByteArray p(1, char(0x02));
        // The second byte runs 4, 5, 6, 7 over the group, so each packet is 1 + 1 + 40 + 1 = 43
        // bytes and the group is 172.
        p.append(char(4 + n));
        for (int i = 0; i < kSamples; ++i) {
            const quint16 u = quint16(10000 + 37 * i);
            p.append(char(u & 0xFF)).append(char(u >> 8));
        }
        p.append(char(0x03));
        packs << p;
    }
    return packs;
}

// Summing every packet lets SetBytesProcessed count the whole group, for example 4 × 43 = 172
// bytes for the sound group.
qsizetype totalSize(const QList<QByteArray>& payloads) {
    qsizetype n = 0;
    for (const QByteArray& p : payloads) n += p.size();
    return n;
}

void BM_DecodeGeneric(benchmark::State& state) {
    const QByteArray payload = genericPayload();
    PendingSamples pending;
    ChannelSlot slot{QStringLiteral("Temp-01,Nhiệt độ")};
    int i = 0;
    for (auto _ : state) {
        // The sink is rebuilt on every iteration, so the cost of building it is timed together
        // with the decode.
        PendingSink sink(pending, std::span(&slot, 1));
        benchmark::DoNotOptimize(decodeGeneric(payload, sink));
        // Without this drain the pending lists would grow for the whole benchmark, and the figure
        // would include that growth.
        if (++i == kDrainEvery) {
            i = 0;
            pending.emptyAll();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * payload.size());
}
BENCHMARK(BM_DecodeGeneric);

void BM_DecodeDongap(benchmark::State& state) {
    const QByteArray payload = dongapPayload();
    PendingSamples pending;
    // Both slots share the device key, one for each value of a pair, and the sink sees them as one
    // span of two.
    ChannelSlot channels[2] = {{QStringLiteral("V&A-01,Điện áp")},
                            {QStringLiteral("V&A-01,Dòng điện")}};
    int i = 0;
    for (auto _ : state) {
        PendingSink sink(pending, channels);
        benchmark::DoNotOptimize(xuLyDulieuDongap(payload, sink));
        if (++i == kDrainEvery) {
            i = 0;
            pending.emptyAll();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * payload.size());
}
BENCHMARK(BM_DecodeDongap);

void BM_DecodeSoundF16(benchmark::State& state) {
    const QList<QByteArray> packs = soundGroup();
    PendingSamples pending;
    // The group lives outside both loops, so whatever the decoder keeps in it carries over from
    // packet to packet and from one iteration to the next.
    PackGroup group;
    ChannelSlot slot{QStringLiteral("SoundF-01,Âm thanh")};
    int i = 0;
    for (auto _ : state) {
        for (const QByteArray& p : packs) {
            PendingSink sink(pending, std::span(&slot, 1));
            benchmark::DoNotOptimize(xuLyDulieuAmthanh(p, sink, group));
        }
        // The count is of whole groups, so four decode calls fill the pending lists between two
        // drains.
        if (++i == kDrainEvery) {
            i = 0;
            pending.emptyAll();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * totalSize(packs));
}
BENCHMARK(BM_DecodeSoundF16);

// The whole notification path: the client's value signal, the device filter, key and dispatch,
// the locked pending append, the stop rule and the run-record append. Arg: 0 generic, 1 "V&A",
// 2 "SoundF" 16-bit group.
void BM_NotificationHandler(benchmark::State& state) {
    // RunHistory writes its file inside a temporary folder that is removed when the benchmark
    // ends.
    QTemporaryDir dir;
    RunHistory history(dir.filePath("history.json"));
    bench::NullBleClient client;
    AppState appState;
    RunControl rc(client, history, appState);

    const int kind = int(state.range(0));
    // Any Arg other than 0 or 1 selects "SoundF-01".
    const QString name = kind == 0 ? "Temp-01" : kind == 1 ? "V&A-01" : "SoundF-01";
    const BleDevice device{"dev", name};
    const QString key = deviceNameKey(name);
    // When the key maps to several catalogue entries, one channel is added per entry; otherwise
    // the key's single catalogue entry is used.
    if (const auto mapping = cambienMapping(key)) {
        QList<SodoCambien> channels;
        for (int p : *mapping) channels << SodoCambien::fromCatalogue(device, cambiens()[p]);
        appState.channels.addChannels(channels);
    } else {
        appState.channels.addChannels({SodoCambien::fromCatalogue(device, *findCambien(key))});
    }
    const QList<QByteArray> payloads = kind == 0   ? QList<QByteArray>{genericPayload()}
                                       : kind == 1 ? QList<QByteArray>{dongapPayload()}
                                                   : soundGroup();
    const QString characteristic = characteristicUuid().first();
    // Starting a run comes before any notification, so the emitted values are taken into a live
    // run.
    rc.pressStart();
    rc.stopBatchStream();  // ticks are driven here

    int i = 0;
    for (auto _ : state) {
        for (const QByteArray& p : payloads)
            emit client.characteristicValue("dev", characteristic, p);
        if (++i == kDrainEvery) {
            i = 0;
            // The manual tick takes the place of the stopped batch stream; the run record is then
            // discarded so that it does not grow over millions of iterations.
            rc.tick();
            rc.discardRunRecordForTest();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * totalSize(payloads));
    state.SetLabel(name.toStdString());
}
// Registered once for each kind of device: generic, "V&A" and the sound group.
BENCHMARK(BM_NotificationHandler)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
