// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>
#include <span>

#include "model/samplerange.h"

namespace dolab {

/// One message on the main sample stream: new samples of one channel key, a reset (listeners
/// clear everything they show), or a robot-car text line. Carries no sample values: `giatri` is
/// the stretch of the run's own data that arrived ("channel k grew from n to m"), read in place.
/// Cheap to copy.
struct DulieuCB {
    QString id;
    QString ten;
    SampleRange giatri;
    bool datLai = false;
    bool xoaCambien = false;
    std::optional<QString> rawData;

    /// The reset message: empty id and ten, no samples, datLai and xoaCambien set.
    static DulieuCB reset();
    /// Samples [from, to) of entry `entry` of `run` arrived for `channelKey`; `ten` is the key's
    /// part after its first comma.
    static DulieuCB grew(const QString& channelKey, const QString& ten,
                         std::shared_ptr<const RunData> run, int entry, std::size_t from,
                         std::size_t to);
    /// A batch of samples that belong to no run (a lesson's board ports, tests): they are kept
    /// in a small run of their own.
    static DulieuCB batch(const QString& channelKey, const QList<double>& samples);
    static DulieuCB batchOf(const QString& channelKey, std::span<const double> samples);
    /// A robot-car text line from device `deviceId`.
    static DulieuCB carText(const QString& deviceId, const QString& text);

    QString toString() const;
};

/// The part of a channel key after its first comma (commas inside it kept), "" without a comma.
QString tenOfKey(const QString& channelKey);

}  // namespace dolab

Q_DECLARE_METATYPE(dolab::DulieuCB)
