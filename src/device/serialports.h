// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>
#include <vector>

namespace dolab {

/// A failure reported by the serial-port library; `message()` is the text logged after the
/// caller's prefix.
class SerialError : public std::runtime_error {
public:
    explicit SerialError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

/// One serial port handle. Two handles are the same port for the application only when they are
/// the same object: a new listing makes new handles even for the same device.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    /// The port's system name ("/dev/ttyUSB0", "COM3"), empty when the library knows none.
    virtual QString name() const = 0;
    /// Opens the port for reading and writing (nothing to do when it is open). Throws SerialError
    /// with the system's reason when it does not open (no permission, in use, gone).
    virtual void open() = 0;
    /// 115200 baud, 8 data bits, no parity, 1 stop bit, no flow control; DTR and RTS stay as the
    /// system set them. Throws SerialError.
    virtual void configure() = 0;
    virtual bool isOpen() const = 0;
    /// Throws SerialError.
    virtual void close() = 0;
    /// A virtual port of a Bluetooth link, which some systems list among the serial ports.
    virtual bool isBluetooth() const { return false; }
};

/// The computer's serial ports: listing them and making handles. Lives as long as the
/// application; it also holds the ports that must stay open after the dialog that opened them is
/// gone.
class SerialPorts {
public:
    virtual ~SerialPorts() = default;

    /// Names of the available ports, in the order the system gives them.
    virtual QStringList portNames() = 0;
    /// A handle for the port called `name` (not opened).
    virtual std::shared_ptr<SerialPort> makePort(const QString& name) = 0;

    /// Keeps `port` (and so its open connection) alive for as long as this object lives.
    void keepOpen(std::shared_ptr<SerialPort> port) {
        if (port) kept_.push_back(std::move(port));
    }
    /// Closes and lets go of the kept ports whose names are not in `present` (unplugged): an
    /// open handle would keep the system from giving the device its name back. Returns the
    /// errors of the closes that failed.
    QStringList closeVanished(const QStringList& present);
    const std::vector<std::shared_ptr<SerialPort>>& keptPorts() const { return kept_; }

private:
    std::vector<std::shared_ptr<SerialPort>> kept_;
};

/// The libserialport implementation. A handle closes its port when the last reference goes.
std::unique_ptr<SerialPorts> makeSerialPorts();

}  // namespace dolab
