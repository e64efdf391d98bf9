// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <optional>

#include "analysis/rangeanalysis.h"

namespace dolab::analysis {

/// A pane's latest analysis kind together with the latest results of its display: `combined`
/// is first emitted once both a kind and results have arrived, then on every later arrival of
/// either, always with the latest of both.
class CombinedStream : public QObject {
    Q_OBJECT
public:
    explicit CombinedStream(QObject* parent = nullptr) : QObject(parent) {}

    void addKind(AnalysisKind kind) {
        kind_ = kind;
        emitLatest();
    }
    void addResults(const Results& results) {
        results_ = results;
        emitLatest();
    }

    std::optional<AnalysisKind> kind() const { return kind_; }
    const std::optional<Results>& results() const { return results_; }

signals:
    void combined(dolab::analysis::AnalysisKind kind, const dolab::analysis::Results& results);

private:
    void emitLatest() {
        if (kind_ && results_) emit combined(*kind_, *results_);
    }

    std::optional<AnalysisKind> kind_;
    std::optional<Results> results_;
};

}  // namespace dolab::analysis
