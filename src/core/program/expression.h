// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "program/commandmodel.h"
#include "program/valuemap.h"

namespace dolab::program {

/// Shows one message to the user (an evaluation fault, a run error).
using LogFn = std::function<void(const QString&)>;

/// A name as lookups compare it: lower case (full Unicode mapping), without the space character,
/// Vietnamese vowels without their marks and đ as d. "Nhiệt Độ" and "nhiet do" both give
/// "nhietdo". Precomposed letters only.
QString normalize(const QString& name);

/// The value of `name`: a sensor of exactly that name, else a variable of exactly that name,
/// else the first sensor and then the first variable whose normalized name matches; none when the
/// name is unknown (or normalizes to nothing).
std::optional<double> findValue(const QString& name, const ValueMap& sensorValues,
                                const ValueMap& variables);

/// Evaluates an expression's tokens against the current readings and variables. Tokens are split
/// into numbers, names and the operators + - * / % abs ( ), names are replaced by their values,
/// and the result is computed with the usual precedence; "abs" applies to everything after it up
/// to the end of its parenthesised group. Every fault is reported through `log` and never
/// aborts: an unknown piece is dropped, a division by zero or a missing operand gives 0.0.
///
/// How the tokens split and which value each name refers to is kept with the token list until
/// the tokens change or a key is added to or removed from either map.
double evalExpression(const TokenList& tokens, const ValueMap& sensorValues,
                      const ValueMap& variables, const LogFn& log);

/// Positions in `sensorValues` of the readings that `tokens` read, in order (a reading read twice
/// is listed twice). Resolves names as `evalExpression` does, without touching its cache.
std::vector<qsizetype> sensorsRead(const TokenList& tokens, const ValueMap& sensorValues,
                                   const ValueMap& variables);

/// `a comparator b` for ">", "<", "==", "!=", ">=", "<=" (IEEE: NaN compares false except "!=");
/// none for any other comparator.
std::optional<bool> compareValues(double a, const QString& comparator, double b);

/// One comparison; an unknown comparator is reported ("Toán tử so sánh không hợp lệ: …") and
/// gives false.
bool evalSingleCondition(const Condition& condition, const ValueMap& sensorValues,
                         const ValueMap& variables, const LogFn& log);

/// All conditions, evaluated left to right without short cut and combined strictly left to right
/// by their joining words ("AND", anything else is OR; a missing word is AND): A OR B AND C is
/// (A or B) and C. No conditions: false.
bool evalConditions(const std::vector<ConditionPtr>& conditions, const QStringList& betweenOps,
                    const ValueMap& sensorValues, const ValueMap& variables, const LogFn& log);

}  // namespace dolab::program
