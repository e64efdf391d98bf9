// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/popup/popupphantich.h"

#include <QLabel>
#include <QVBoxLayout>

#include "analysis/analysiscards.h"
#include "common/switchlist.h"

namespace dolab::ui {

PopupPhantich::PopupPhantich(std::optional<int> chosenKind, std::function<void(int)> onKind,
                             QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("PopupPhantich"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#PopupPhantich { background: white; border-radius: 12px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Phân Tích"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; padding: 8px;"));
    column->addWidget(title);

    // Segment n is the n-th kind of the menu: the first five, whose segments are their kinds,
    // then the tangent and the area.
    const QList<int>& kinds = analysis::menuKinds();
    QStringList labels;
    for (int k : kinds) labels << analysis::kindTitle(k);
    switchList_ = new SwitchList(labels, int(kinds.indexOf(chosenKind.value_or(-1))));
    column->addWidget(switchList_);
    connect(switchList_, &SwitchList::toggled, this,
            [onKind = std::move(onKind), &kinds](int selected) {
                onKind(selected >= 0 ? kinds[selected] : analysis::kind::none);
            });
    setFixedSize(250, 8 + title->sizeHint().height() + 8 + switchList_->height());
}

PhantichButton::PhantichButton(std::function<void(int)> onKind, std::function<void()> stopRun,
                               QWidget* parent)
    : PaneButton(QStringLiteral("bar_chart"), parent),
      onKind_(std::move(onKind)),
      stopRun_(std::move(stopRun)) {
    setObjectName(QStringLiteral("PhantichButton"));
    setToolTip(QStringLiteral("Phân Tích"));
    connect(this, &QAbstractButton::clicked, this, &PhantichButton::press);
}

void PhantichButton::press() {
    if (stopRun_) stopRun_();
    if (popup_) return;  // one pop-up per button
    QPointer<PhantichButton> self(this);
    auto* panel = new PopupPhantich(chosenKind_, [self](int kind) {
        if (!self) return;
        self->chosenKind_ = kind;
        self->onKind_(kind);
    });
    popup_ = Overlay::open(this, panel);
}

}  // namespace dolab::ui
