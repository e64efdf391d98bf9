// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace dolab::ui {

class ThumucEntry;

/// The lesson chooser: a titled panel with a search field and the list of lessons ("Thí nghiệm
/// N: title"). The search keeps the entries whose lower-cased text contains the lower-cased
/// search text and clears the highlight; a tap highlights an entry, a double tap chooses it and
/// `chosen` reports the lesson's position in the full list (0-based). It lives inside a modal
/// dialog whose barrier cancels.
class ThumucDialog : public QWidget {
    Q_OBJECT
public:
    explicit ThumucDialog(QWidget* parent = nullptr);

    const QStringList& entries() const { return allEntries_; }
    const QStringList& visibleEntries() const { return visibleEntries_; }
    /// Position of the highlighted entry in the visible list, or -1.
    int highlighted() const { return highlighted_; }
    QLineEdit* searchField() const { return search_; }
    /// The row widgets of the visible entries, in order.
    QList<QWidget*> rows() const;

    void setSearchText(const QString& text);

signals:
    void chosen(int lesson);

private:
    void filter(const QString& text);
    void rebuildRows();
    void highlight(int visiblePosition);
    void choose(int visiblePosition);

    QLineEdit* search_;
    QScrollArea* scroll_;
    QWidget* listHost_;
    QVBoxLayout* listLayout_;
    QStringList allEntries_;
    QStringList visibleEntries_;
    QList<ThumucEntry*> rows_;
    int highlighted_ = -1;
};

}  // namespace dolab::ui
