// SPDX-License-Identifier: GPL-3.0-or-later

#include "program/valuemap.h"

#include <atomic>

#include "program/expression.h"

namespace dolab::program {
namespace {

// Key-set versions are drawn from one counter so that two maps never carry the same version:
// a cache filled against one map can never be taken for valid against another.
quint64 nextVersion() {
    // Counting from 1 keeps every version apart from the 0 that normalizedVersion_ starts at, so a
    // map's first indexOfNormalized call always builds its index. Relaxed ordering is enough
    // because only the uniqueness of the numbers matters.
    static std::atomic<quint64> counter{1};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

ValueMap::ValueMap() : keySetVersion_(nextVersion()) {}

// A copy gets a fresh version rather than the source's, so a cache filled against the source is
// rebuilt for the copy. The normalized index is not copied and is rebuilt on first use.
ValueMap::ValueMap(const ValueMap& other)
    : keys_(other.keys_),
      values_(other.values_),
      index_(other.index_),
      keySetVersion_(nextVersion()) {}

ValueMap& ValueMap::operator=(const ValueMap& other) {
    if (this != &other) {
        keys_ = other.keys_;
        values_ = other.values_;
        index_ = other.index_;
        // Replacing the whole content counts as a key change even when the keys are the same.
        keysChanged();
    }
    return *this;
}

std::optional<double> ValueMap::value(const QString& key) const {
    const qsizetype i = indexOf(key);
    if (i < 0) return std::nullopt;
    return values_[size_t(i)];
}

void ValueMap::set(const QString& key, double value) {
    const qsizetype i = indexOf(key);
    if (i >= 0) {
        // An existing key keeps its position and the key-set version; only the revision moves.
        setAt(i, value);
        return;
    }
    index_.insert(key, keys_.size());
    keys_.append(key);
    values_.push_back(value);
    keysChanged();
}

bool ValueMap::remove(const QString& key) {
    const qsizetype i = indexOf(key);
    if (i < 0) return false;
    keys_.removeAt(i);
    values_.erase(values_.begin() + i);
    index_.remove(key);
    // Positions after the removed one shift down by one: removing b from a,b,c moves c from 2 to
    // 1.
    for (auto it = index_.begin(); it != index_.end(); ++it) {
        if (it.value() > i) --it.value();
    }
    keysChanged();
    return true;
}

void ValueMap::clear() {
    keys_.clear();
    values_.clear();
    index_.clear();
    keysChanged();
}

void ValueMap::keysChanged() {
    keySetVersion_ = nextVersion();
    ++revision_;
}

qsizetype ValueMap::indexOfNormalized(const QString& normalized) const {
    if (normalizedVersion_ != keySetVersion_) {
        normalizedIndex_.clear();
        for (qsizetype i = 0; i < keys_.size(); ++i) {
            const QString n = normalize(keys_[i]);
            // Only the first key with a given normalized form is indexed. With "Nhiệt Độ" at 0 and
            // "nhiet do" at 1, a lookup of "nhietdo" gives 0.
            if (!normalizedIndex_.contains(n)) normalizedIndex_.insert(n, i);
        }
        normalizedVersion_ = keySetVersion_;
    }
    return normalizedIndex_.value(normalized, -1);
}

}  // namespace dolab::program
