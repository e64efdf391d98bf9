// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Measurement runs on the device simulator in its manual clock: devices connected as the
// connection page connects them, run control and the stored history, with every payload the
// simulator delivered kept per device. The samples a run should hold are worked out from those
// raw payloads with the payload layouts read independently of the application's decoders.

#include <gtest/gtest.h>
#include <qcorotask.h>

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "acquisition/runcontrol.h"
#include "ble/sim/simdevice.h"
#include "ble/simulatedbleclient.h"
#include "manager/connection_manager.h"
#include "model/storedrun.h"
#include "state/appstate.h"
#include "store/keyvaluestore.h"
#include "store/runhistory.h"
#include "support/wait.h"
#include "ultis/listcambien.h"

namespace dolab::test {

using Samples = QMap<QString, QList<double>>;  // channel key (or record name) → samples

inline float readF32(const QByteArray& p, int at) {
    quint32 bits = 0;
    for (int i = 0; i < 4; ++i) bits |= quint32(quint8(p[at + i])) << (8 * i);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}
inline int readU16LE(const QByteArray& p, int at) {
    return quint8(p[at]) | (quint8(p[at + 1]) << 8);
}

/// The samples a device's payloads carry, per channel key, read from the payload layouts:
/// generic floats, voltage–current pairs, or positions with their velocities.
inline Samples expectedFrom(const QString& name, const QList<QByteArray>& payloads, int periodMs,
                            std::optional<double>& lastPosition) {
    Samples out;
    for (const QByteArray& p : payloads) {
        const int n = int(p.size());
        if (name.startsWith("V&A-")) {
            for (int at = 1; at + 4 <= n - 1; at += 4) {
                out[name + ",Điện áp"] << readU16LE(p, at) / 100.0 - 24;
                out[name + ",Dòng điện"] << readU16LE(p, at + 2) / 1000.0 - 2;
            }
        } else if (name.startsWith("Distance-")) {
            for (int at = 1; at + 4 <= n - 1; at += 4) {
                const double pos = readF32(p, at);
                out[name + ",Vị trí"] << pos;
                out[name + ",Tốc độ"]
                    << (lastPosition ? (pos - *lastPosition) / (periodMs / 1000.0) : 0.0);
                lastPosition = pos;
            }
        } else {
            for (int at = 1; at + 4 <= n - 1; at += 4) out[name + ",Nhiệt độ"] << readF32(p, at);
        }
    }
    return out;
}

inline ::testing::AssertionResult samplesClose(const QList<double>& actual,
                                               const QList<double>& expected) {
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure()
               << actual.size() << " samples, expected " << expected.size();
    for (qsizetype i = 0; i < actual.size(); ++i)
        if (std::abs(actual[i] - expected[i]) > 1e-9)
            return ::testing::AssertionFailure()
                   << "sample " << i << " is " << actual[i] << ", expected " << expected[i];
    return ::testing::AssertionSuccess();
}

class SimulatedRun : public ::testing::Test {
protected:
    void SetUp() override {
        state = std::make_unique<AppState>();
        ASSERT_TRUE(dir.isValid());
        QFile::remove(dir.filePath("store.json"));
        store = std::make_unique<KeyValueStore>(dir.filePath("store.json"));
        runs = std::make_unique<RunHistory>(dir.filePath("history.json"));
        sim = std::make_unique<SimulatedBleClient>(SimulatedBleClient::Clock::Manual);
        messages.clear();
        delivered.clear();
        rc = std::make_unique<RunControl>(*sim, *runs, *state);
        // The connection rules as the application has them: a link that ends takes the device's
        // channels; a lost device ends a running measurement.
        connections = std::make_unique<ConnectionManager>(*sim, *state, *runs, *rc);
        QObject::connect(rc->stream(), &SampleStream::message, rc.get(),
                         [this](const DulieuCB& m) { messages << m; });
        QObject::connect(
            sim.get(), &BleClient::characteristicValue, rc.get(),
            [this](const QString& id, const QString&, const QByteArray& p) { delivered[id] << p; });
    }
    void TearDown() override {
        connections.reset();
        rc.reset();
        sim.reset();
        state.reset();
    }

    /// Connects a simulated device as the connection page does: the client connects it, then its
    /// channels (one per mapped catalogue position, or its own entry) join the channel list.
    sim::SimDevice* connectDevice(const QString& name) {
        sim::SimDevice* d = sim->deviceNamed(name);
        EXPECT_NE(d, nullptr) << name.toStdString();
        if (!d) return nullptr;
        test::waitFor(sim->connectToDevice(d->id()));
        EXPECT_TRUE(sim->isConnected(d->id()));
        const BleDevice device{d->id(), d->name()};
        state->channels.addChannels(SodoCambien::forDevice(device));
        return d;
    }

    struct Tally {
        int batches = 0;
        QList<double> samples;
    };
    /// Sample batches on the stream from message `from` on, per channel key.
    QMap<QString, Tally> tallySince(qsizetype from) const {
        QMap<QString, Tally> out;
        for (qsizetype i = from; i < messages.size(); ++i) {
            const DulieuCB& m = messages[i];
            if (m.datLai || m.rawData) continue;
            ++out[m.id].batches;
            out[m.id].samples += m.giatri.toList();
        }
        return out;
    }

    void settleHistory() { QCoro::waitFor(runs->whenIdle()); }
    KeyValueStore::Json history() const {
        KeyValueStore::Json out = KeyValueStore::Json::array();
        for (const RunHistory::RunPtr& run : runs->runs()) out.push_back(storedRunToJson(*run));
        return out;
    }
    static QStringList names(const KeyValueStore::Json& run) {
        QStringList out;
        for (const auto& [k, v] : run.at("thietbi").items()) out << QString::fromStdString(k);
        return out;
    }
    static QList<double> data(const KeyValueStore::Json& run, const QString& name) {
        QList<double> out;
        for (double v : run.at("thietbi").at(name.toStdString()).at("data")) out << v;
        return out;
    }
    static QString unit(const KeyValueStore::Json& run, const QString& name) {
        return QString::fromStdString(
            run.at("thietbi").at(name.toStdString()).at("donVi").get<std::string>());
    }

    QTemporaryDir dir;
    std::unique_ptr<AppState> state;
    std::unique_ptr<KeyValueStore> store;
    std::unique_ptr<RunHistory> runs;
    std::unique_ptr<SimulatedBleClient> sim;
    std::unique_ptr<RunControl> rc;
    std::unique_ptr<ConnectionManager> connections;
    QList<DulieuCB> messages;
    QMap<QString, QList<QByteArray>> delivered;  // device id → payloads, as delivered
};

}  // namespace dolab::test
