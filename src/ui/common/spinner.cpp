// SPDX-License-Identifier: GPL-3.0-or-later

#include "common/spinner.h"

#include <QPainter>

#include "common/icons.h"
#include "ultis/listcambien.h"

namespace dolab::ui {

Spinner::Spinner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Spinner"));
    setFixedSize(40, 40);
    // The angle runs from 0 to 360 once a second, and loop count -1 repeats it endlessly; each new
    // value only schedules a repaint.
    anim_.setStartValue(0);
    anim_.setEndValue(360);
    anim_.setDuration(1000);
    anim_.setLoopCount(-1);
    connect(&anim_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// Starting on show and stopping on hide keeps the animation still while the spinner is not
// visible.
void Spinner::showEvent(QShowEvent*) { anim_.start(); }
void Spinner::hideEvent(QHideEvent*) { anim_.stop(); }

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(argb(bangMau::xanhdatroi), 4, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    const int angle = anim_.currentValue().toInt();
    // Qt arc angles are in sixteenths of a degree, so 270 * 16 draws three quarters of a circle.
    // The arc is inset 4 px so the 4 px pen is not clipped.
    p.drawArc(rect().adjusted(4, 4, -4, -4), -angle * 16, 270 * 16);
}

}  // namespace dolab::ui
