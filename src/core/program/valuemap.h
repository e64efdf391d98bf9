// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace dolab::program {

/// An insertion-ordered map from a name to a 64-bit float: the sensor readings a lesson hands to
/// a block program, and the program's variables.
///
/// Besides the values it carries a key-set version, a number that changes whenever a key is added
/// or removed (never when only a value changes) and is never shared by two maps. Expressions
/// cache how their names resolve against that version, so looking a name up again costs nothing
/// while readings change every batch. Positions are stable while the version stays the same.
class ValueMap {
public:
    ValueMap();
    ValueMap(const ValueMap& other);
    ValueMap& operator=(const ValueMap& other);

    qsizetype size() const { return qsizetype(keys_.size()); }
    bool isEmpty() const { return keys_.isEmpty(); }
    bool contains(const QString& key) const { return index_.contains(key); }
    /// The value of `key`, if present.
    std::optional<double> value(const QString& key) const;
    /// Position of `key` in insertion order, or -1.
    qsizetype indexOf(const QString& key) const { return index_.value(key, -1); }

    const QStringList& keys() const { return keys_; }
    const QString& keyAt(qsizetype i) const { return keys_[i]; }
    double valueAt(qsizetype i) const { return values_[size_t(i)]; }

    /// Sets the value of `key`, appending the key when it is new.
    void set(const QString& key, double value);
    void setAt(qsizetype i, double value) {
        values_[size_t(i)] = value;
        ++revision_;
    }
    /// Removes `key`; false when it was not there.
    bool remove(const QString& key);
    void clear();

    /// Changes when a key is added or removed; unique among all maps.
    quint64 keySetVersion() const { return keySetVersion_; }
    /// Changes with every change of a key or a value (the editor refreshes what it shows).
    quint64 revision() const { return revision_; }

    /// Position of the first key (in insertion order) whose normalized form is `normalized`, or
    /// -1. The normalized forms are computed once per key set.
    qsizetype indexOfNormalized(const QString& normalized) const;

private:
    void keysChanged();

    QStringList keys_;
    std::vector<double> values_;
    QHash<QString, qsizetype> index_;
    quint64 keySetVersion_;
    quint64 revision_ = 0;
    mutable QHash<QString, qsizetype> normalizedIndex_;
    mutable quint64 normalizedVersion_ = 0;
};

}  // namespace dolab::program
