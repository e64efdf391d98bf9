// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A run-control fixture: a scripted BLE client, a store in a temporary folder, the collected
// stream messages and helpers to connect devices and build payloads.

#include <gtest/gtest.h>
#include <qcorotask.h>

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstring>
#include <memory>

#include "acquisition/runcontrol.h"
#include "model/storedrun.h"
#include "state/appstate.h"
#include "store/keyvaluestore.h"
#include "store/runhistory.h"
#include "support/fakebleclient.h"
#include "ultis/listcambien.h"

namespace dolab::test {

inline QByteArray f32(float v) {
    quint32 raw;
    std::memcpy(&raw, &v, 4);
    QByteArray out(4, Qt::Uninitialized);
    qToLittleEndian(raw, out.data());
    return out;
}

inline QByteArray u16(quint16 v) { return QByteArray{} + char(v & 0xFF) + char(v >> 8); }

/// 0x02, the body, 0x03.
inline QByteArray marked(const QByteArray& body) { return char(0x02) + body + char(0x03); }

/// A generic payload of the given float samples.
inline QByteArray genericPayload(std::initializer_list<float> samples) {
    QByteArray body;
    for (float s : samples) body += f32(s);
    return marked(body);
}

using Batches = QMap<QString, QList<double>>;

class RunFixture : public ::testing::Test {
protected:
    void SetUp() override {
        state = std::make_unique<AppState>();
        ASSERT_TRUE(dir.isValid());
        QFile::remove(dir.filePath("store.json"));
        QFile::remove(dir.filePath("history.json"));
        client.services.clear();
        client.failures.clear();
        client.writes.clear();
        client.calls.clear();
        client.holdWrites = false;
        messages.clear();
        store = std::make_unique<KeyValueStore>(dir.filePath("store.json"));
        rc.reset();
        runs = std::make_unique<RunHistory>(dir.filePath("history.json"));
        makeRunControl();
    }
    void TearDown() override {
        rc.reset();
        runs.reset();
        state.reset();
    }

    void makeRunControl() {
        rc = std::make_unique<RunControl>(client, *runs, *state);
        QObject::connect(rc->stream(), &SampleStream::message, rc.get(),
                         [this](const DulieuCB& m) { messages << m; });
    }

    /// Connects a device the way the connection dialog does: one channel per mapped position,
    /// or one channel of its own catalogue entry.
    void addDevice(const QString& id, const QString& name) {
        const BleDevice device{id, name};
        QList<SodoCambien> channels = SodoCambien::forDevice(device);
        if (channels.isEmpty()) {
            SodoCambien unknown;
            unknown.bluetoothDevice = device;
            unknown.tenCambien = kUnknownName;
            channels << unknown;
        }
        client.addStandardService(id);
        client.linkUp({id});
        state->channels.addChannels(channels);
    }

    /// One tick; the sample batches it posted, per channel key. Other messages stay collected.
    Batches tickBatches() {
        const qsizetype before = messages.size();
        rc->tick();
        return batchesSince(before);
    }
    Batches batchesSince(qsizetype from) const {
        Batches out;
        for (qsizetype i = from; i < messages.size(); ++i) {
            const DulieuCB& m = messages[i];
            if (!m.datLai && !m.rawData) out[m.id] += m.giatri.toList();
        }
        return out;
    }
    int batchMessagesSince(qsizetype from) const {
        int n = 0;
        for (qsizetype i = from; i < messages.size(); ++i)
            if (!messages[i].datLai && !messages[i].rawData) ++n;
        return n;
    }

    /// Lets held writes go on (their waits resume on the event loop).
    void releaseWrites() {
        client.releaseWrites();
        QCoreApplication::processEvents();
    }

    /// Waits until the run history's file holds every change (its log lines are out by then).
    void settleHistory() { QCoro::waitFor(runs->whenIdle()); }
    /// The run history in its stored form.
    KeyValueStore::Json history() const {
        KeyValueStore::Json out = KeyValueStore::Json::array();
        for (const RunHistory::RunPtr& run : runs->runs()) out.push_back(storedRunToJson(*run));
        return out;
    }
    static QList<double> data(const KeyValueStore::Json& run, const QString& name) {
        QList<double> out;
        for (double v : run.at("thietbi").at(name.toStdString()).at("data")) out << v;
        return out;
    }

    QTemporaryDir dir;
    std::unique_ptr<AppState> state;
    std::unique_ptr<KeyValueStore> store;
    std::unique_ptr<RunHistory> runs;
    FakeBleClient client;
    std::unique_ptr<RunControl> rc;
    QList<DulieuCB> messages;
};

}  // namespace dolab::test
