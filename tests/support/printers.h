// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// How GoogleTest prints Qt values in a failing comparison: as text, not as bytes. Every GoogleTest
// program includes this first (see tests/CMakeLists.txt).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

inline void PrintTo(const QByteArray& b, std::ostream* os) {
    *os << "bytes " << b.toHex(' ').toStdString();
}

inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0) *os << ", ";
        PrintTo(list[i], os);
    }
    *os << '}';
}
