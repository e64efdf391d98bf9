// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/manhinhso.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "common/screen.h"
#include "model/cambienstream.h"
#include "model/samplestream.h"
#include "state/viewingstate.h"
#include "util/numberformat.h"

namespace dolab::ui {

FitText::FitText(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {}

// Repaints only when the text really changes, so feeding the same value batch after batch costs
// nothing.
void FitText::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    update();
}

void FitText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f = font();
    // When the text is wider than the widget, the pixel size scales by width over advance, never
    // below 6 px: a 240 px wide text in a 160 px widget at 48 px is drawn at 32 px. The `wide > 0`
    // test keeps an empty text from dividing by zero.
    const int wide = QFontMetrics(f).horizontalAdvance(text_);
    if (wide > width() && wide > 0)
        f.setPixelSize(qMax(6, int(f.pixelSize() * double(width()) / wide)));
    p.setFont(f);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignCenter, text_);
}

ManhinhSo::ManhinhSo(SampleStream& stream, CambienStream& picks,
                     const QList<CambienHienthi>& channels, const ViewingState& viewing,
                     QWidget* parent)
    : QWidget(parent), viewing_(viewing) {
    setObjectName(QStringLiteral("ManhinhSo"));
    auto* name = new QLabel(QStringLiteral("Cảm biến"));
    name->setObjectName(QStringLiteral("TenCambien"));
    name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont nameFont = name->font();
    nameFont.setPixelSize(15);
    name->setFont(nameFont);
    tenCambienLabel_ = name;

    giatriCambien_ = new FitText(QStringLiteral("0.0"));
    giatriCambien_->setObjectName(QStringLiteral("GiatriCambien"));
    QFont valueFont = giatriCambien_->font();
    // The value's figures take a sixth of the screen height, at least 12 px, and FitText shrinks
    // them further when the pane is narrow.
    valueFont.setPixelSize(qMax(12, screenSize().height() / 6));
    giatriCambien_->setFont(valueFont);
    QPalette pal = giatriCambien_->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    giatriCambien_->setPalette(pal);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(0);
    column->addWidget(name, 1);
    column->addWidget(giatriCambien_, 4);

    // The pane's first channel shows from the start; each later pick replaces it through `chon`.
    if (!channels.isEmpty()) chon(channels.first());
    connect(&picks, &CambienStream::added, this, &ManhinhSo::chon);
    connect(&stream, &SampleStream::message, this, &ManhinhSo::onMessage);
}

QString ManhinhSo::tenCB() const { return tenCambienLabel_->text(); }
QString ManhinhSo::valueText() const { return giatriCambien_->text(); }

void ManhinhSo::chon(const CambienHienthi& c) {
    tenCambienLabel_->setText(c.name + QStringLiteral(" (") + c.donvi + QLatin1Char(')'));
    donvi_ = c.donvi;
    // A channel without a unit pair shows raw values (factor 1, offset 0), and one without a
    // decimals count shows 2 decimals.
    heso_ = c.heso.value_or(HesoPair{1.0, 0.0});
    dophangiai_ = c.doPhangiai.value_or(2);
    tenCambien_ = c.name;
    id_ = c.id;
    // While a stored run is on view, a new pick shows that run's last value at once instead of
    // waiting for a batch.
    if (viewing_.showsStoredRun()) showStoredValue();
}

void ManhinhSo::showValue(double value) {
    // The value is converted with the pair as factor and offset: with {1.8, 32} a sample of 20
    // becomes 1.8·20 + 32 = 68, then formatted with the channel's decimals and followed by the
    // unit.
    const double shown = heso_[0] * value + heso_[1];
    giatriCambien_->setText(formatFixed(shown, dophangiai_) + QLatin1Char(' ') + donvi_);
}

void ManhinhSo::showStoredValue() {
    const StoredRun* run = viewing_.storedRun();
    // No stored run, or no id for the picked channel, leaves the entry null and the value blank.
    const RunEntry* entry = run && !id_.isEmpty() ? run->find(id_) : nullptr;
    if (entry && !entry->data.empty())
        showValue(entry->data.back());
    else
        giatriCambien_->setText(QString());
}

void ManhinhSo::onMessage(const DulieuCB& m) {
    if (m.datLai) {
        // A new run, or a stored run shown: the previous run's value goes (nothing picked,
        // nothing to replace).
        if (tenCambien_.isEmpty()) return;
        if (viewing_.showsStoredRun())
            showStoredValue();
        else
            giatriCambien_->setText(QStringLiteral("0.0"));
        return;
    }
    // Before a channel is picked nothing matches, not even a batch whose key has no sensor name.
    if (m.giatri.isEmpty() || tenCambien_.isEmpty() || m.ten != tenCambien_) return;
    showValue(m.giatri.first());
}

}  // namespace dolab::ui
