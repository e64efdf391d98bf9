// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <optional>

#include "display/gaugescale.h"
#include "model/cambienhienthi.h"

namespace dolab {
class CambienStream;
class SampleStream;
class ViewingState;
struct DulieuCB;
}  // namespace dolab

namespace dolab::ui {

/// A round gauge following one channel: its name and unit above, an axis over the channel's
/// range with green, orange and red bands, a needle at the last raw sample of the latest batch of
/// a channel with that sensor name, and that value written under the centre with the channel's
/// decimals. Before the first sample the needle rests at the minimum and no value is written.
/// The needle stays on the axis whatever the value; the text shows the value as it is.
class SpeedometerScreen : public QWidget {
    Q_OBJECT
public:
    /// `channels` is the pane's list, read now: its first entry is shown from the start.
    SpeedometerScreen(double minimum, double maximum, SampleStream& stream, CambienStream& picks,
                      const QList<CambienHienthi>& channels, const ViewingState& viewing,
                      QWidget* parent = nullptr);

    /// The title: the sensor name, with " (unit)" when there is a unit.
    QString title() const;
    const gauge::Axis& axis() const { return axis_; }
    std::optional<double> value() const { return giaTriCambien_; }
    /// The text under the centre; empty before the first sample.
    QString valueText() const;
    double needleAngle() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const ViewingState& viewing_;
    void chon(const CambienHienthi& c);
    void onMessage(const DulieuCB& m);
    QRect dialRect() const;
    /// The dial without the needle: bands, axis, ticks and labels, drawn once per size and range.
    void paintDial();

    QString tencambien_ = QStringLiteral("Cảm Biến");
    bool hasChannel_ = false;
    QString id_;
    /// The last sample of the channel in the stored run being shown, if any.
    std::optional<double> storedValue() const;
    gauge::Axis axis_;
    std::optional<double> giaTriCambien_;
    int doPhanGiai_ = 2;
    QString donvi_;
    QPixmap dial_;
};

/// The gauge view of a pane: a `SpeedometerScreen` from 0 to 120 until a channel gives its range.
class ManhinhDongho : public QWidget {
    Q_OBJECT
public:
    ManhinhDongho(SampleStream& stream, CambienStream& picks, const QList<CambienHienthi>& channels,
                  const ViewingState& viewing, QWidget* parent = nullptr);
    SpeedometerScreen* speedometer() const { return speedometer_; }

private:
    SpeedometerScreen* speedometer_;
};

}  // namespace dolab::ui
