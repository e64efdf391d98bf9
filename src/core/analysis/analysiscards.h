// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include "analysis/rangeanalysis.h"
#include "model/sodocambien.h"

namespace dolab::analysis {

/// The title of an analysis kind ("Tọa độ", "Chênh lệch", "Độ dốc", "Trung bình", "RMS",
/// "Tiếp tuyến", "Diện tích", "Đường cong"); empty for a kind without analysis.
QString kindTitle(AnalysisKind kind);

/// The kinds of the analysis pop-up's toggle, top to bottom: the first five (0–4), then the
/// tangent (6), the area (8) and the curve fit (5). Never 7, which means none.
const QList<AnalysisKind>& menuKinds();

/// Whether a result gets a card: it has "coordinates", and they are not an empty list.
bool hasCard(const QVariantMap& result);

/// The second line of a result's card under `kind`, from its "coordinates" (and "fit"), with two
/// or three decimals rounded half away from zero; for kinds 6 and 8 from its "slope" or "area"
/// with three significant figures and its "unit" per second or times second ("m: 2.00 m/s",
/// "S: 12.5 A·s"; a channel without a unit gives "1/s" and "s"). For kind 5, lines apart: the
/// curve's equation with three significant figures ("y = 4.91·t² − 0.120·t + 2.00"),
/// "r²: … RMSE: …", and for the exponential "τ = … s" (−1/B), for the sine "T = … s" (2π/B);
/// "— không khớp được —" for a curve without a fit. A shape the kind does not expect gives the
/// kind's "—" form. Empty for a kind without analysis.
QString cardText(AnalysisKind kind, const QVariantMap& result);

/// The first line of a card: the sensor name of the connected channel whose channel key, or
/// whose device's advertised name (a stored run keeps generic devices under that name), equals
/// `key`, the last such channel winning; otherwise the part of the key after its first comma, or
/// the whole key when it has none.
QString cardTitle(const QString& key, const QList<SodoCambien>& connected);

/// The analysis box's height as a share of the window height for `cards` results on a window
/// `windowWidth` wide.
double boxHeightShare(int cards, int windowWidth);

/// The console line of a (kind, results) pair that the box shows.
QString boxTrace(AnalysisKind kind);

}  // namespace dolab::analysis
