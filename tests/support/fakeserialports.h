// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Scripted serial ports for tests: the listed names, which ports refuse to open (and why), and
// library errors per operation. Every handle made is recorded.

#include <QHash>
#include <QSet>

#include "serialports.h"

namespace dolab::test {

class FakeSerialPort : public SerialPort {
public:
    FakeSerialPort(QString name, QString refusal, QHash<QString, QString> errors)
        : name_(std::move(name)), refusal_(std::move(refusal)), errors_(std::move(errors)) {}

    QString name() const override { return name_; }
    void open() override {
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

    QStringList portNames() override { return names; }
    std::shared_ptr<SerialPort> makePort(const QString& name) override {
        auto p = std::make_shared<FakeSerialPort>(
            name, refuseOpen.contains(name) ? refusal : QString(), errors);
        p->bluetooth = bluetooth.contains(name);
        made << p;
        return p;
    }
};

}  // namespace dolab::test
