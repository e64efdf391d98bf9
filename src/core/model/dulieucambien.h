// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>

namespace dolab {

/// One message on the main sample stream: a sample batch of one channel key, a reset (listeners
/// clear everything they show), or a robot-car text line. Cheap to copy: the samples are shared.
struct DulieuCB {
    QString id;
    QString ten;
    QList<double> giatri;
    bool datLai = false;
    bool xoaCambien = false;
    std::optional<QString> rawData;

    /// The reset message: empty id and ten, no samples, datLai and xoaCambien set.
    static DulieuCB reset();
    /// A sample batch for `channelKey`; `ten` is the key's part after its first comma.
    static DulieuCB batch(const QString& channelKey, QList<double> samples);
    /// A robot-car text line from device `deviceId`.
    static DulieuCB carText(const QString& deviceId, const QString& text);

    QString toString() const;
};

/// The part of a channel key after its first comma (commas inside it kept), "" without a comma.
QString tenOfKey(const QString& channelKey);

}  // namespace dolab

Q_DECLARE_METATYPE(dolab::DulieuCB)
