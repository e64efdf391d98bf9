// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <qcorotask.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "util/worker.h"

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

    /// True while `SerialPorts` opens or closes the port on a thread of its own: until then only
    /// `name()` and `isBluetooth()` may be asked of it.
    bool isBusy() const { return busy_; }

private:
    friend class SerialPorts;
    bool busy_ = false;
};

/// The computer's serial ports: listing them, making handles, opening and closing them off the
/// window's thread. Lives as long as the application; it also holds the ports that must stay open
/// after the dialog that opened them is gone.
class SerialPorts {
public:
    virtual ~SerialPorts() = default;

    /// Names of the available ports, in the order the system gives them.
    virtual QStringList portNames() = 0;
    /// A handle for the port called `name` (not opened).
    virtual std::shared_ptr<SerialPort> makePort(const QString& name) = 0;

    /// Opens `port` and configures it, on a thread of its own: opening may block for a long time
    /// (a Bluetooth virtual port waits for its radio link). A port that opens but cannot be
    /// configured is closed again. Throws SerialError, or WorkAbandoned when `shutDown` left it
    /// behind. The port is busy until the task completes; it must not be busy when this starts.
    QCoro::Task<void> openPort(std::shared_ptr<SerialPort> port);
    /// Closes `port` (nothing to do when it is not open) on a thread of its own. Throws
    /// SerialError (the port then stays open) or WorkAbandoned. Busy as for `openPort`.
    QCoro::Task<void> closePort(std::shared_ptr<SerialPort> port);
    /// At exit: waits at most `ms` for the opens and closes still running, then leaves them
    /// behind on their threads, which hold the handles they use, and starts no more. Returns true
    /// when none was left behind.
    bool shutDown(int ms) { return jobs_.shutDown(ms); }

    /// Keeps `port` (and so its open connection, or the one it is opening) alive for as long as
    /// this object lives.
    void keepOpen(std::shared_ptr<SerialPort> port) {
        if (port) kept_.push_back(std::move(port));
    }
    /// Closes and lets go of the kept ports whose names are not in `present` (unplugged): an
    /// open handle would keep the system from giving the device its name back. Kept ports that
    /// did not open are let go too; busy ones wait for a later call. Returns the errors of the
    /// closes that failed.
    QStringList closeVanished(const QStringList& present);
    const std::vector<std::shared_ptr<SerialPort>>& keptPorts() const { return kept_; }

private:
    // Runs `job` on a thread of its own with `port` busy meanwhile.
    QCoro::Task<void> runBusy(std::shared_ptr<SerialPort> port, std::function<void()> job);

    std::vector<std::shared_ptr<SerialPort>> kept_;
    BlockingJobs jobs_;
};

/// The libserialport implementation. A handle closes its port when the last reference goes.
std::unique_ptr<SerialPorts> makeSerialPorts();

}  // namespace dolab
