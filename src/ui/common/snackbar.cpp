#include "common/snackbar.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>

#include "util/log.h"

namespace dolab::ui {
namespace {
QPointer<SnackBar> installed;
}

SnackBar::SnackBar(QWidget* host) : QWidget(host), label_(new QLabel(this)) {
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("SnackBar"));
    setBackground(QColor());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label_);
    label_->setWordWrap(true);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        showing_ = false;
        hide();
        showNext();
    });
    host->installEventFilter(this);
    hide();
}

void SnackBar::install(SnackBar* bar) { installed = bar; }
SnackBar* SnackBar::instance() { return installed; }

void SnackBar::keepOnTop() {
    if (installed) installed->raise();
}

void SnackBar::show(const QString& text, int durationMs, const QColor& background) {
    if (installed) {
        installed->enqueue(text, durationMs, background);
    } else {
        logLine(text);
    }
}

void SnackBar::enqueue(const QString& text, int durationMs, const QColor& background) {
    queue_.enqueue({text, durationMs, background});
    if (!showing_) showNext();
}

QString SnackBar::currentText() const { return showing_ ? label_->text() : QString(); }

void SnackBar::showNext() {
    if (queue_.isEmpty()) return;
    const Entry entry = queue_.dequeue();
    history_ << entry.text;
    label_->setText(entry.text);
    setBackground(entry.background);
    showing_ = true;
    place();
    QWidget::show();
    raise();
    timer_.start(entry.durationMs);
}

void SnackBar::setBackground(const QColor& color) {
    const QString name = color.isValid() ? color.name(QColor::HexArgb) : QStringLiteral("#323232");
    if (name == background_) return;
    background_ = name;
    setStyleSheet(QStringLiteral("#SnackBar { background: %1; border-radius: 4px; }"
                                 "QLabel { color: white; font-size: 15px; padding: 12px 16px; }")
                      .arg(name));
}

void SnackBar::place() {
    QWidget* host = parentWidget();
    if (!host) return;
    const int w = qMin(host->width() - 32, qMax(360, host->width() / 2));
    label_->setFixedWidth(w);
    adjustSize();
    move((host->width() - width()) / 2, host->height() - height() - 24);
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && showing_) place();
    return QWidget::eventFilter(watched, event);
}

}  // namespace dolab::ui
