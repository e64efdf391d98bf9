// SPDX-License-Identifier: GPL-3.0-or-later

#include "model/dulieucambien.h"

#include <QStringList>

#include "model/channelkey.h"
#include "util/numberformat.h"

namespace dolab {

// The samples stay a default SampleRange (null source, size 0), so sample readers see nothing to
// read.
DulieuCB DulieuCB::reset() {
    DulieuCB m;
    m.datLai = true;
    m.xoaCambien = true;
    return m;
}

// No values are copied: giatri points at entry `entry` of the shared run, which stays alive as
// long as the message does.
DulieuCB DulieuCB::grew(const QString& channelKey, const QString& ten,
                        std::shared_ptr<const RunData> run, int entry, std::size_t from,
                        std::size_t to) {
    DulieuCB m;
    m.id = channelKey;
    m.ten = ten;
    m.giatri = SampleRange(std::move(run), entry, from, to);
    return m;
}

// The samples are copied into a fresh run under one entry named by the channel key with an empty
// unit. On a fresh run entryIndex returns 0, so the range is [0, n). Example: "Board,Temp" with 3
// samples gives ten "Temp" and [0, 3). With no samples, append does nothing and the range is the
// empty [0, 0).
DulieuCB DulieuCB::batchOf(const QString& channelKey, std::span<const double> samples) {
    auto own = std::make_shared<RunData>();
    own->append(own->entryIndex(channelKey, QString()), samples);
    return grew(channelKey, tenOfKey(channelKey), std::move(own), 0, 0, samples.size());
}

// The span views the list's contiguous storage only for the length of the call, because batchOf
// copies the values into its own run.
DulieuCB DulieuCB::batch(const QString& channelKey, const QList<double>& samples) {
    return batchOf(channelKey,
                   std::span<const double>(samples.constData(), size_t(samples.size())));
}

// No samples travel with a car line: giatri stays empty and rawData holds the text.
DulieuCB DulieuCB::carText(const QString& deviceId, const QString& text) {
    DulieuCB m;
    m.id = deviceId;
    m.ten = QStringLiteral("CAR_DATA");
    m.rawData = text;
    return m;
}

QString tenOfKey(const QString& channelKey) { return ChannelKey::parse(channelKey).quantity; }

// Samples are shown with two decimals, and an absent rawData reads "null".
QString DulieuCB::toString() const {
    QStringList samples;
    samples.reserve(qsizetype(giatri.size()));
    for (double v : giatri) samples << formatFixed(v, 2);
    const auto boolText = [](bool b) {
        return b ? QStringLiteral("true") : QStringLiteral("false");
    };
    return QStringLiteral("id: ") + id + QStringLiteral(", ten: ") + ten +
           QStringLiteral(", giatri: [") + samples.join(QStringLiteral(", ")) +
           QStringLiteral("], rawData: ") + (rawData ? *rawData : QStringLiteral("null")) +
           QStringLiteral(", datLai: ") + boolText(datLai) + QStringLiteral(", xoaCambien: ") +
           boolText(xoaCambien);
}

}  // namespace dolab
