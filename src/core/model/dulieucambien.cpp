// SPDX-License-Identifier: GPL-3.0-or-later

#include "model/dulieucambien.h"

#include <QStringList>

#include "model/channelkey.h"
#include "util/numberformat.h"

namespace dolab {

DulieuCB DulieuCB::reset() {
    DulieuCB m;
    m.datLai = true;
    m.xoaCambien = true;
    return m;
}

DulieuCB DulieuCB::batch(const QString& channelKey, QList<double> samples) {
    DulieuCB m;
    m.id = channelKey;
    m.ten = tenOfKey(channelKey);
    m.giatri = std::move(samples);
    return m;
}

DulieuCB DulieuCB::carText(const QString& deviceId, const QString& text) {
    DulieuCB m;
    m.id = deviceId;
    m.ten = QStringLiteral("CAR_DATA");
    m.rawData = text;
    return m;
}

QString tenOfKey(const QString& channelKey) { return ChannelKey::parse(channelKey).quantity; }

QString DulieuCB::toString() const {
    QStringList samples;
    samples.reserve(giatri.size());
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
