// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/cacbaistem/cong_widget.h"

#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "common/elevation.h"
#include "common/icons.h"
#include "lesson/lessonframes.h"

namespace dolab::ui {

// Builds a white, rounded, raised card: a top row with the port drop-down (stretch 1) and the
// caption field (stretch 2), then the reading label centred between two equal stretches so it sits
// in the middle of the card. The first port and value go through the public setters, so
// construction and later updates take the same path. `setSelectedPort` looks the port up by its
// text; a null optional or a name not among `inputPorts()` gives index -1, which shows the
// placeholder. Only `activated`, a pick by the user, calls the callback, so `setSelectedPort`
// never echoes back to the owner; a null callback is skipped.
CongWidget::CongWidget(std::optional<QString> selectedPort, QString valueText,
                       std::function<void(const QString&)> onPortChanged, QWidget* parent)
    : QWidget(parent), onPortChanged_(std::move(onPortChanged)) {
    setObjectName(QStringLiteral("CongWidget"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#CongWidget { background: white; border-radius: 14px; }"));
    setElevation(this, 12, 3, 60);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    auto* top = new QHBoxLayout;
    ports_ = new QComboBox(this);
    ports_->setPlaceholderText(QStringLiteral("Chọn cổng"));
    ports_->addItems(lesson::inputPorts());
    ports_->setMinimumHeight(34);
    caption_ = new QLineEdit(this);
    caption_->setPlaceholderText(QStringLiteral("Nhập chú thích"));
    caption_->addAction(icon(QStringLiteral("edit"), QColor(0x75, 0x75, 0x75), 18),
                        QLineEdit::TrailingPosition);
    caption_->setMinimumHeight(34);
    top->addWidget(ports_, 1);
    top->addWidget(caption_, 2);
    column->addLayout(top);
    column->addStretch(1);
    value_ = new QLabel(this);
    value_->setAlignment(Qt::AlignCenter);
    value_->setStyleSheet(QStringLiteral("color: #1565C0; font-weight: bold; font-size: 48px;"));
    column->addWidget(value_);
    column->addStretch(1);

    setSelectedPort(selectedPort);
    setValueText(valueText);
    connect(ports_, &QComboBox::activated, this, [this](int index) {
        if (onPortChanged_ && index >= 0) onPortChanged_(ports_->itemText(index));
    });
}

void CongWidget::setSelectedPort(const std::optional<QString>& port) {
    ports_->setCurrentIndex(port ? ports_->findText(*port) : -1);
}

void CongWidget::setValueText(const QString& text) { value_->setText(text); }

QString CongWidget::valueText() const { return value_->text(); }

}  // namespace dolab::ui
