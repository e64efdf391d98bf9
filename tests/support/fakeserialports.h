// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Scripted serial ports for tests: the listed names, which ports refuse to open (and why), which
// ones block in opening until the test releases them, and library errors per operation. Every
// handle made is recorded.

#include <QHash>
#include <QSet>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "serialports.h"

namespace dolab::test {

/// Holds the opens that reach it, on their threads, until released (as a Bluetooth virtual port
/// holds `open` until its link answers). Shared by the held ports, so it outlives their threads.
class OpenGate {
public:
    void pass() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
        --waiting_;
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    /// Opens blocked in the gate now.
    int waiting() const {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    bool released_ = false;
};

class FakeSerialPort : public SerialPort {
public:
    FakeSerialPort(QString name, QString refusal, QHash<QString, QString> errors)
        : name_(std::move(name)), refusal_(std::move(refusal)), errors_(std::move(errors)) {}

    QString name() const override { return name_; }
    void open() override {
        if (gate) gate->pass();
        fail("open");
        if (!refusal_.isEmpty()) throw SerialError(refusal_);
        open_ = true;
    }
    void configure() override {
        fail("configure");
        ++configured;
    }
    bool isOpen() const override { return open_; }
    void close() override {
        fail("close");
        open_ = false;
    }

    bool isBluetooth() const override { return bluetooth; }

    int configured = 0;
    bool bluetooth = false;
    std::shared_ptr<OpenGate> gate;  ///< set: `open` waits there first

private:
    void fail(const char* op) {
        const QString e = errors_.value(QLatin1String(op));
        if (!e.isEmpty()) throw SerialError(e);
    }
    QString name_;
    QString refusal_;
    QHash<QString, QString> errors_;
    bool open_ = false;
};

class FakeSerialPorts : public SerialPorts {
public:
    QStringList names;
    QSet<QString> refuseOpen;  ///< names whose ports do not open, with `refusal` as the reason
    QString refusal = QStringLiteral("Permission denied");
    QHash<QString, QString> errors;  ///< "open"/"configure"/"close" → error text
    QList<std::shared_ptr<FakeSerialPort>> made;
    QSet<QString> bluetooth;  ///< names of Bluetooth virtual ports
    QSet<QString> holdOpen;   ///< names whose opens wait in `gate`
    std::shared_ptr<OpenGate> gate = std::make_shared<OpenGate>();

    QStringList portNames() override { return names; }
    std::shared_ptr<SerialPort> makePort(const QString& name) override {
        auto p = std::make_shared<FakeSerialPort>(
            name, refuseOpen.contains(name) ? refusal : QString(), errors);
        p->bluetooth = bluetooth.contains(name);
        if (holdOpen.contains(name)) p->gate = gate;
        made << p;
        return p;
    }
};

}  // namespace dolab::test
