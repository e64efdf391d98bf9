// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include "model/cambien.h"
#include "model/cambienhienthi.h"

class QLabel;

namespace dolab {
class CambienStream;
class SampleStream;
class ViewingState;
struct DulieuCB;
}  // namespace dolab

namespace dolab::ui {

class FitText;

/// The number view of a pane: the channel's name and unit over its latest value in large
/// figures. It follows the last channel picked; each batch of a channel with that sensor name
/// shows its first sample converted with the chosen unit's pair, with the channel's decimals and
/// the unit.
class ManhinhSo : public QWidget {
    Q_OBJECT
public:
    /// `channels` is the pane's list, read now: its first entry is shown from the start.
    ManhinhSo(SampleStream& stream, CambienStream& picks, const QList<CambienHienthi>& channels,
              const ViewingState& viewing, QWidget* parent = nullptr);

    QString tenCB() const;
    QString valueText() const;

private:
    const ViewingState& viewing_;
    void chon(const CambienHienthi& c);
    void onMessage(const DulieuCB& m);
    /// Shows the last sample of the picked channel in the stored run being shown, or nothing.
    void showStoredValue();
    void showValue(double value);

    QLabel* tenCambienLabel_;
    FitText* giatriCambien_;
    QString donvi_;
    HesoPair heso_{1.0, 0.0};
    int dophangiai_ = 2;
    QString tenCambien_;
    QString id_;
};

/// One line of text, centred, drawn at its font size or smaller so that it always fits.
class FitText : public QWidget {
    Q_OBJECT
public:
    explicit FitText(QString text = {}, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

}  // namespace dolab::ui
