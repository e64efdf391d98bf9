// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/popup/popupphantich.h"

#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "analysis/analysiscards.h"
#include "common/switchlist.h"

namespace dolab::ui {

PopupPhantich::PopupPhantich(std::optional<analysis::AnalysisKind> chosenKind,
                             std::function<void(analysis::AnalysisKind)> onKind,
                             analysis::CurveModel chosenModel,
                             std::function<void(analysis::CurveModel)> onModel, QWidget* parent)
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
    // then the tangent, the area and the curve fit.
    const QList<analysis::AnalysisKind>& kinds = analysis::menuKinds();
    QStringList labels;
    for (analysis::AnalysisKind k : kinds) labels << analysis::kindTitle(k);
    // indexOf gives -1 for a kind that is not in the menu, so the list then starts with nothing
    // selected, the same as when no kind is passed.
    switchList_ = new SwitchList(labels, chosenKind ? int(kinds.indexOf(*chosenKind)) : -1);
    column->addWidget(switchList_);
    connect(switchList_, &SwitchList::toggled, this,
            [onKind = std::move(onKind), &kinds](int selected) {
                // The list reports -1 when the selected segment is tapped again and the selection
                // clears. This lambda maps that to AnalysisKind::none; any other index maps to the
                // menu kind at that position.
                onKind(selected >= 0 ? kinds[selected] : analysis::AnalysisKind::none);
            });

    // The curve's model, under its entry: one is always chosen.
    QStringList models;
    for (analysis::CurveModel m : analysis::kCurveModels) models << analysis::curveModelTitle(m);
    // Maps a model to its position in kCurveModels, the same order as the list's segments. For a
    // model that is not found it returns the array's size.
    const auto index = [](analysis::CurveModel m) {
        return int(std::find(analysis::kCurveModels.begin(), analysis::kCurveModels.end(), m) -
                   analysis::kCurveModels.begin());
    };
    modelList_ = new SwitchList(models, index(chosenModel));
    modelList_->setObjectName(QStringLiteral("CurveModelList"));
    column->addWidget(modelList_);
    connect(modelList_, &SwitchList::toggled, this,
            [this, onModel = std::move(onModel), last = index(chosenModel)](int selected) mutable {
                if (selected < 0) {
                    // A -1 means the chosen model was tapped off. Re-tapping `last` restores it,
                    // so the model list never stays empty.
                    modelList_->tap(last);  // a tap on the chosen model keeps it
                    return;
                }
                // A selection equal to `last` is not reported again, including one restored by the
                // branch above.
                if (selected == last) return;
                last = selected;
                if (onModel) onModel(analysis::kCurveModels[std::size_t(selected)]);
            });
    // The panel's height is the 8 px top margin, the title, the 8 px spacing, the kind list's
    // current height, another 8 px spacing and the model list's size hint. There is no bottom
    // margin.
    setFixedSize(250, 8 + title->sizeHint().height() + 8 + switchList_->height() + 8 +
                          modelList_->sizeHint().height());
}

PhantichButton::PhantichButton(std::function<void(analysis::AnalysisKind)> onKind,
                               std::function<void()> stopRun,
                               std::function<void(analysis::CurveModel)> onModel, QWidget* parent)
    : PaneButton(QStringLiteral("bar_chart"), parent),
      onKind_(std::move(onKind)),
      stopRun_(std::move(stopRun)),
      onModel_(std::move(onModel)) {
    setObjectName(QStringLiteral("PhantichButton"));
    setToolTip(QStringLiteral("Phân Tích"));
    connect(this, &QAbstractButton::clicked, this, &PhantichButton::press);
}

void PhantichButton::press() {
    // The running measurement is asked to stop on every press, even when a pop-up is already open.
    if (stopRun_) stopRun_();
    // popup_ is a QPointer, so it turns null once the overlay is destroyed, and the next press can
    // then open a new one.
    if (popup_) return;  // one pop-up per button
    // The callbacks can outlive the button, so they hold a guarded pointer and do nothing once the
    // button is gone.
    QPointer<PhantichButton> self(this);
    auto* panel = new PopupPhantich(
        chosenKind_,
        [self](analysis::AnalysisKind kind) {
            if (!self) return;
            // The kind is stored before it is forwarded, so the next pop-up opens on it.
            self->chosenKind_ = kind;
            self->onKind_(kind);
        },
        chosenModel_,
        [self](analysis::CurveModel model) {
            if (!self) return;
            // The model is remembered even when no onModel callback was given.
            self->chosenModel_ = model;
            if (self->onModel_) self->onModel_(model);
        });
    popup_ = Overlay::open(this, panel);
}

}  // namespace dolab::ui
