// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QMetaType>
#include <QObject>

#include "model/cambienhienthi.h"

namespace dolab {

/// A pane's stream of picked channels: the pane's own bookkeeping and its display each connect
/// to `added`, the pane first. Delivery is direct and in connection order.
class CambienStream : public QObject {
    Q_OBJECT
public:
    explicit CambienStream(QObject* parent = nullptr) : QObject(parent) {}
    void add(const CambienHienthi& c) { emit added(c); }

signals:
    void added(const dolab::CambienHienthi& c);
};

}  // namespace dolab
