// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

namespace dolab {

/// A boolean that distant screens use to ask each other for something (reset, stop, show a stored
/// run). Listeners connect to `changed` and are called in the order they connected, only when the
/// value actually changes; assigning the value it already holds calls nobody.
class ObservableFlag : public QObject {
    Q_OBJECT
public:
    explicit ObservableFlag(QObject* parent = nullptr) : QObject(parent) {}

    bool value() const { return value_; }
    void setValue(bool v) {
        if (v == value_) return;
        value_ = v;
        emit changed(v);
    }

    /// Back to false without notifying and with every listener removed (test isolation).
    void resetForTest() {
        disconnect(this, &ObservableFlag::changed, nullptr, nullptr);
        value_ = false;
    }

signals:
    void changed(bool value);

private:
    bool value_ = false;
};

}  // namespace dolab
