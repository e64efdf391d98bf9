// SPDX-License-Identifier: GPL-3.0-or-later

#include "serialports.h"

#include <libserialport.h>

#include <cerrno>
#include <cstring>

#ifdef __linux__
#include <termios.h>
#endif

namespace dolab {
namespace {

// Turns a library return code into message text. For SP_ERR_FAIL, the operating system's message
// is copied and the library's buffer is freed. Codes outside the four named ones become "error N",
// e.g. "error -5".
QString errorText(sp_return code) {
    switch (code) {
        case SP_ERR_FAIL: {
            char* text = sp_last_error_message();
            const QString out =
                text ? QString::fromLocal8Bit(text) : QStringLiteral("system error");
            sp_free_error_message(text);
            return out;
        }
        case SP_ERR_ARG:
            return QStringLiteral("invalid argument");
        case SP_ERR_MEM:
            return QStringLiteral("out of memory");
        case SP_ERR_SUPP:
            return QStringLiteral("not supported");
        default:
            return QStringLiteral("error %1").arg(int(code));
    }
}

// Negative codes are errors; SP_OK and positive results pass.
void check(sp_return code) {
    if (code < SP_OK) throw SerialError(errorText(code));
}

// Owns one sp_port. port_ is null when the name was not found; then open() throws the lookup's
// reason, name() is empty and close() does nothing.
class LibSerialPort final : public SerialPort {
public:
    explicit LibSerialPort(const QString& name) {
        const sp_return found = sp_get_port_by_name(name.toLocal8Bit().constData(), &port_);
        // The lookup's reason is kept so open() can throw it later, instead of the constructor
        // failing.
        if (found != SP_OK) {
            port_ = nullptr;
            missing_ = errorText(found);
        }
    }
    // An open port is closed first with its result ignored, since the destructor does not throw;
    // the port structure is freed afterwards.
    ~LibSerialPort() override {
        if (!port_) return;
        if (open_) sp_close(port_);
        sp_free_port(port_);
    }
    LibSerialPort(const LibSerialPort&) = delete;
    LibSerialPort& operator=(const LibSerialPort&) = delete;

    QString name() const override {
        const char* n = port_ ? sp_get_port_name(port_) : nullptr;
        return n ? QString::fromLocal8Bit(n) : QString();
    }

    void open() override {
        if (!port_) throw SerialError(missing_);
        // Opening twice is a no-op, and open_ is set only after sp_open has succeeded.
        if (open_) return;
        check(sp_open(port_, SP_MODE_READ_WRITE));
        open_ = true;
    }

    void configure() override {
        if (!port_) throw SerialError(QStringLiteral("invalid argument"));
        sp_port_config* config = nullptr;
        check(sp_new_config(&config));
        // Frees the configuration on every exit, including when a check below throws.
        struct Free {
            sp_port_config* c;
            ~Free() { sp_free_config(c); }
        } guard{config};
        check(sp_set_config_baudrate(config, 115200));
        check(sp_set_config_bits(config, 8));
        check(sp_set_config_parity(config, SP_PARITY_NONE));
        check(sp_set_config_stopbits(config, 1));
        // No flow control of any kind; DTR and RTS are left out of the configuration, so they
        // stay as the system set them on opening.
        check(sp_set_config_xon_xoff(config, SP_XONXOFF_DISABLED));
        check(sp_set_config_cts(config, SP_CTS_IGNORE));
        check(sp_set_config_dsr(config, SP_DSR_IGNORE));
        // Applied only after every field was set, so a failure above leaves the port's settings
        // untouched.
        check(sp_set_config(port_, config));
#ifdef __linux__
        // The library clears hardware flow control in the wrong field of the terminal settings
        // here, so flow control left on by an earlier program would stay on: clear it directly.
        int fd = -1;
        check(sp_get_port_handle(port_, &fd));
        termios settings{};
        if (tcgetattr(fd, &settings) != 0)
            throw SerialError(QString::fromLocal8Bit(strerror(errno)));
        // Written back only when the flag is set, so a port that is already clear needs no extra
        // system call.
        if (settings.c_cflag & CRTSCTS) {
            settings.c_cflag &= ~tcflag_t(CRTSCTS);
            if (tcsetattr(fd, TCSANOW, &settings) != 0)
                throw SerialError(QString::fromLocal8Bit(strerror(errno)));
        }
#endif
    }

    bool isOpen() const override { return open_; }

    bool isBluetooth() const override {
        return port_ && sp_get_port_transport(port_) == SP_TRANSPORT_BLUETOOTH;
    }

    void close() override {
        // When sp_close fails, check throws before open_ is cleared, so the handle still counts as
        // open.
        if (!port_ || !open_) return;
        check(sp_close(port_));
        open_ = false;
    }

private:
    sp_port* port_ = nullptr;
    QString missing_;
    bool open_ = false;
};

class LibSerialPorts final : public SerialPorts {
public:
    QStringList portNames() override {
        QStringList names;
        sp_port** list = nullptr;
        // A failed listing gives an empty list. The library's array ends with a null entry, and
        // ports without a name are skipped.
        if (sp_list_ports(&list) != SP_OK) return names;
        for (int i = 0; list[i]; ++i)
            if (const char* n = sp_get_port_name(list[i])) names << QString::fromLocal8Bit(n);
        sp_free_port_list(list);
        return names;
    }

    std::shared_ptr<SerialPort> makePort(const QString& name) override {
        // Shared ownership lets a running job and the kept list hold the handle after the caller
        // drops it.
        return std::make_shared<LibSerialPort>(name);
    }
};

}  // namespace

QCoro::Task<void> SerialPorts::openPort(std::shared_ptr<SerialPort> port) {
    // The lambda holds its own reference to port, so the handle outlives the caller while the job
    // runs on its thread.
    return runBusy(port, [port] {
        port->open();
        // If configure fails, the port is closed and the configure error is rethrown. An error
        // from that close is swallowed, so the caller sees the original reason.
        try {
            port->configure();
        } catch (...) {
            // Not open for the caller, so it must not stay open where nobody can close it.
            try {
                port->close();
            } catch (...) {
            }
            throw;
        }
    });
}

QCoro::Task<void> SerialPorts::closePort(std::shared_ptr<SerialPort> port) {
    return runBusy(port, [port] {
        if (port->isOpen()) port->close();
    });
}

// The by-value port parameter lives in the coroutine frame, so the raw pointer in idle stays valid
// until the frame ends. busy_ is cleared whether the job returns, throws, or the task is destroyed
// before finishing.
QCoro::Task<void> SerialPorts::runBusy(std::shared_ptr<SerialPort> port,
                                       std::function<void()> job) {
    // A port must not be busy twice at once; the assert checks this only in debug builds.
    Q_ASSERT(!port->busy_);
    port->busy_ = true;
    // Only the port is touched after the wait: this object may be gone by then.
    struct Idle {
        SerialPort* port;
        ~Idle() { port->busy_ = false; }
    } idle{port.get()};
    QCoro::Task<void> work = jobs_.run(std::move(job));
    co_await std::move(work);
}

// Busy ports stay for a later call, and unopened ones are dropped. Open ones stay if their name is
// in present; otherwise they are closed and dropped, even when closing fails. Example: with kept
// open ports "/dev/ttyUSB0" and "/dev/ttyUSB1" and present ["/dev/ttyUSB0"], the second is closed
// and removed and the first stays. Only SerialError is caught here.
QStringList SerialPorts::closeVanished(const QStringList& present) {
    QStringList errors;
    std::erase_if(kept_, [&](const std::shared_ptr<SerialPort>& port) {
        if (port->busy_) return false;
        if (!port->isOpen()) return true;
        if (present.contains(port->name())) return false;
        try {
            port->close();
        } catch (const SerialError& e) {
            errors << e.message();
        }
        return true;
    });
    return errors;
}

std::unique_ptr<SerialPorts> makeSerialPorts() { return std::make_unique<LibSerialPorts>(); }

}  // namespace dolab
