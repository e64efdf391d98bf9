// SPDX-License-Identifier: GPL-3.0-or-later

#include "common/modaldialog.h"

#include <QApplication>
#include <QChildEvent>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/screen.h"
#include "common/snackbar.h"

namespace dolab::ui {
namespace {

QWidget* hostFor(QWidget* owner) { return owner ? owner->window() : mainWindow(); }

bool inside(const QWidget* ancestor, const QWidget* widget) {
    return widget == ancestor || ancestor->isAncestorOf(widget);
}

// The topmost visible dialog among the host's children other than `except`.
ModalDialog* topDialog(const QWidget* host, const ModalDialog* except) {
    const QObjectList& children = host->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* dialog = qobject_cast<ModalDialog*>(*it);
        if (dialog && dialog != except && dialog->isVisible()) return dialog;
    }
    return nullptr;
}

}  // namespace

ModalDialog::ModalDialog(QWidget* content, QWidget* owner, int radius, int elevation)
    : QDialog(hostFor(owner)), content_(content), panel_(new QWidget(this)) {
    // QDialog's constructor makes every dialog a window; over a window this one is a plain child.
    if (parentWidget()) {
        setWindowFlags(Qt::Widget);
        parentWidget()->installEventFilter(this);
        setAttribute(Qt::WA_NoMousePropagation);
        if (owner && owner != parentWidget()) {
            // Lives on the window but belongs to the owner: it goes when the owner goes.
            connect(owner, &QObject::destroyed, this, [this] { delete this; });
        }
    } else {
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        setModal(true);
    }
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
    watch(this);
    coverHost();
}

ModalDialog* ModalDialog::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* dialog = qobject_cast<ModalDialog*>(const_cast<QWidget*>(w))) return dialog;
    return nullptr;
}

void ModalDialog::open() {
    if (isWindow()) {
        QDialog::open();
        return;
    }
    // A child widget has no window modality (and on some platforms QDialog::open would turn it
    // back into a window): the barrier and the focus rules below stand in for it.
    setResult(0);
    show();
}

void ModalDialog::coverHost() {
    if (!isWindow()) setGeometry(parentWidget()->rect());
}

void ModalDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (isWindow() || event->spontaneous()) return;
    coverHost();
    raise();
    SnackBar::keepOnTop();
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !inside(this, focus)) focusBefore_ = focus;
    takeFocus();
    disconnect(focusWatch_);
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this,
                          [this](QWidget*, QWidget* now) { onFocusChanged(now); });
}

ModalDialog::~ModalDialog() {
    disconnect(focusWatch_);
    if (!isWindow() && isVisible()) releaseFocus();
}

void ModalDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (isWindow() || event->spontaneous()) return;
    disconnect(focusWatch_);
    releaseFocus();
}

// Runs before Qt moves the focus of a hidden widget along the window's focus chain, which may
// lead to a widget under a dialog that is still open.
void ModalDialog::releaseFocus() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !inside(this, focus)) return;
    ModalDialog* below = topDialog(parentWidget(), this);
    if (focusBefore_ && focusBefore_->isVisible() && focusBefore_->isEnabled() &&
        (!below || inside(below, focusBefore_))) {
        focusBefore_->setFocus(Qt::OtherFocusReason);
    } else if (below) {
        below->takeFocus();
    } else {
        focus->clearFocus();
    }
}

void ModalDialog::takeFocus() {
    // The dialog itself holds the focus until Tab moves it to a control: Escape closes it and
    // no control reacts to a key the user did not aim at it.
    setFocus(Qt::OtherFocusReason);
}

bool ModalDialog::mayHoldFocus(const QWidget* widget) const {
    if (inside(this, widget)) return true;
    const QWidget* host = parentWidget();
    if (widget == host) return false;
    const QWidget* top = widget;
    while (top && top->parentWidget() != host) top = top->parentWidget();
    if (!top) return true;  // another window
    // Children are kept in stacking order, the topmost last.
    const QObjectList& children = host->children();
    return children.indexOf(const_cast<QWidget*>(top)) >
           children.indexOf(const_cast<ModalDialog*>(this));
}

void ModalDialog::onFocusChanged(QWidget* now) {
    if (now && isVisible() && !mayHoldFocus(now)) takeFocus();
}

bool ModalDialog::focusNextPrevChild(bool next) {
    if (isWindow() || !isVisible()) return QDialog::focusNextPrevChild(next);
    // The window's focus chain runs through everything beneath; Tab cycles within this dialog.
    QWidget* start = QApplication::focusWidget();
    if (!start || !inside(this, start)) start = this;
    QWidget* w = start;
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w != this && isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() &&
            w->isEnabled() && !w->focusProxy()) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (w && w != start);
    return true;
}

void ModalDialog::watch(QObject* object) {
    if (!object->isWidgetType()) return;
    if (object != this) object->installEventFilter(this);
    // A button still under construction is not yet a QPushButton; its Polish event, which comes
    // before it can be shown or focused, catches it.
    if (auto* button = qobject_cast<QPushButton*>(object)) button->setAutoDefault(false);
    for (QObject* child : object->children()) watch(child);
}

bool ModalDialog::event(QEvent* event) {
    if (event->type() == QEvent::ChildAdded) watch(static_cast<QChildEvent*>(event)->child());
    return QDialog::event(event);
}

bool ModalDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && !isWindow()) {
        if (event->type() == QEvent::Resize) coverHost();
    } else if (event->type() == QEvent::ChildAdded) {
        watch(static_cast<QChildEvent*>(event)->child());
    } else if (event->type() == QEvent::Polish) {
        if (auto* button = qobject_cast<QPushButton*>(watched)) button->setAutoDefault(false);
    }
    return QDialog::eventFilter(watched, event);
}

void ModalDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (isWindow()) p.fillRect(rect(), Qt::white);
    p.fillRect(rect(), QColor(0, 0, 0, 90));
}

void ModalDialog::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (dismissible_ && !panel_->geometry().contains(event->position().toPoint())) reject();
}

void ModalDialog::wheelEvent(QWheelEvent* event) { event->accept(); }

}  // namespace dolab::ui
