// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

#include "model/dulieucambien.h"

namespace dolab {

/// The main sample stream: every display, special screen and most lesson screens connect to
/// `message`. Delivery is direct and in connection order. A listener never posts while handling.
class SampleStream : public QObject {
    Q_OBJECT
public:
    explicit SampleStream(QObject* parent = nullptr) : QObject(parent) {}
    void post(const DulieuCB& m) { emit message(m); }

signals:
    void message(const dolab::DulieuCB& m);
};

}  // namespace dolab
