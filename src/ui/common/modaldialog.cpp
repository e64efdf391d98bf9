#include "common/modaldialog.h"

#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "common/screen.h"

namespace dolab::ui {

ModalDialog::ModalDialog(QWidget* content, QWidget* parent, int radius, int elevation)
    : QDialog(parent ? parent : mainWindow(), Qt::FramelessWindowHint | Qt::Dialog),
      content_(content),
      panel_(new QWidget(this)) {
    setModal(true);
    panel_->setObjectName(QStringLiteral("ModalPanel"));
    panel_->setAttribute(Qt::WA_StyledBackground);
    panel_->setStyleSheet(
        QStringLiteral("#ModalPanel { background: white; border-radius: %1px; }").arg(radius));
    auto* effect = new QGraphicsDropShadowEffect(panel_);
    effect->setBlurRadius(elevation * 2);
    effect->setOffset(0, elevation / 2);
    effect->setColor(QColor(0, 0, 0, 90));
    panel_->setGraphicsEffect(effect);
    auto* inner = new QVBoxLayout(panel_);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(content_);
    auto* outer = new QGridLayout(this);
    outer->addWidget(panel_, 0, 0, Qt::AlignCenter);
}

void ModalDialog::showEvent(QShowEvent* event) {
    if (QWidget* w = parentWidget() ? parentWidget()->window() : nullptr) {
        setGeometry(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
        // The barrier shows the window underneath, dimmed. It is drawn from a picture of the
        // window rather than through window translucency, which needs a compositing desktop.
        backdrop_ = w->grab();
    }
    QDialog::showEvent(event);
}

void ModalDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!backdrop_.isNull()) {
        p.drawPixmap(rect(), backdrop_);
    } else {
        p.fillRect(rect(), Qt::white);
    }
    p.fillRect(rect(), QColor(0, 0, 0, 90));
}

void ModalDialog::mousePressEvent(QMouseEvent* event) {
    if (dismissible_ && !panel_->geometry().contains(event->position().toPoint())) reject();
}

}  // namespace dolab::ui
