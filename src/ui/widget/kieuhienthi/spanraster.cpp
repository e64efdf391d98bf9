// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/spanraster.h"

#include <algorithm>
#include <cmath>

namespace dolab::ui {

// The clip is cut down to the image's rectangle, so every write that keeps within clip_ stays
// inside the image. An image smaller than the clip just gives a smaller clip, and one with no
// overlap gives an empty clip, on which segment and polyline return at once.
SpanRaster::SpanRaster(QImage& image, QRect clip)
    : bits_(image.scanLine(0)),
      stride_(image.bytesPerLine()),
      clip_(clip.intersected(image.rect())) {}

void SpanRaster::fill(int col, int r0, int r1, QRgb colour) {
    // Nothing is checked here: callers clip col, r0 and r1 first. Each pixel is 4 bytes, each row
    // step adds stride_, and the offsets are taken in qsizetype so large images do not overflow
    // int.
    uchar* p = bits_ + qsizetype(r0) * stride_ + qsizetype(col) * 4;
    for (int r = r0; r <= r1; ++r, p += stride_) *reinterpret_cast<QRgb*>(p) = colour;
}

namespace {

// Coordinates are limited to this band before any conversion to int.
constexpr double kBand = 1e9;

// floor() for values within ±kBand, without a library call.
inline int ifloor(double v) {
    // int() truncates toward zero, so a negative non-integer needs one less: -2.5 gives i = -2,
    // and -2.5 < -2 gives -3, while 2.5 gives 2. This only holds while v fits in an int, which
    // band() ensures.
    const int i = int(v);
    return v < i ? i - 1 : i;
}

// Clamping to ±1e9 keeps every later sum with w and 0.5 inside int before ifloor converts it.
inline double band(double v) { return std::clamp(v, -kBand, kBand); }

}  // namespace

void SpanRaster::gather(double x0, double y0, double x1, double y1, double w) {
    // The ends are ordered by x so that columns run left to right and the slope is taken from the
    // left end.
    x0 = band(x0), y0 = band(y0), x1 = band(x1), y1 = band(y1);
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    // Columns whose centre lies within w of the segment's x extent.
    const int cLo = std::max(ifloor(x0 - w + 0.5), clip_.left());
    // A column c is covered when its centre c + 0.5 lies within w of [x0, x1]. For example x0 =
    // 3.2 and w = 1 give ifloor(2.7) = 2: centre 2.5 is within 1 of 3.2, but centre 1.5 is not.
    const int cHi = std::min(ifloor(x1 + w - 0.5), clip_.right());
    if (cLo > cHi) return;
    const double dx = x1 - x0;
    // An almost vertical segment would make the slope huge, so each covered column takes the
    // segment's whole y range instead.
    const bool vertical = dx < 1e-9;
    const double slope = vertical ? 0 : (y1 - y0) / dx;
    for (int c = cLo; c <= cHi; ++c) {
        double ya, yb;
        if (vertical) {
            ya = std::min(y0, y1);
            yb = std::max(y0, y1);
        } else {
            // The part of the segment within w of this column's centre.
            const double xa = std::clamp(c + 0.5 - w, x0, x1);
            const double xb = std::clamp(c + 0.5 + w, x0, x1);
            ya = y0 + (xa - x0) * slope;
            yb = y0 + (xb - x0) * slope;
            if (ya > yb) std::swap(ya, yb);
        }
        const std::size_t i = std::size_t(c - clip_.left());
        // pendingFrom_ > pendingTo_ is the empty state (0, -1 after a flush), so the first column
        // seen starts the pending range.
        if (pendingFrom_ > pendingTo_) {
            pendingFrom_ = pendingTo_ = c;
            low_[i] = ya;
            high_[i] = yb;
            continue;
        }
        // Columns newly between the pending ones and this one start empty.
        for (; pendingTo_ < c; ++pendingTo_) {
            // Newly covered columns get low 2e9 above high -2e9, past any banded y, so they stay
            // empty (low > high) until a min/max lands in them.
            low_[std::size_t(pendingTo_ + 1 - clip_.left())] = kBand * 2;
            high_[std::size_t(pendingTo_ + 1 - clip_.left())] = -kBand * 2;
        }
        for (; pendingFrom_ > c; --pendingFrom_) {
            low_[std::size_t(pendingFrom_ - 1 - clip_.left())] = kBand * 2;
            high_[std::size_t(pendingFrom_ - 1 - clip_.left())] = -kBand * 2;
        }
        // Extents of consecutive segments that share a column are merged, so flush writes that
        // column once as one span.
        low_[i] = std::min(low_[i], ya);
        high_[i] = std::max(high_[i], yb);
    }
}

void SpanRaster::flush(double w, QRgb colour) {
    const int top = clip_.top(), bottom = clip_.bottom();
    // Rows of each pending column, then written a block of 16 columns (one cache line) at a time
    // and row by row, so that tall spans do not touch a new cache line for every pixel.
    constexpr int kBlock = 16;
    for (int from = pendingFrom_; from <= pendingTo_; from += kBlock) {
        const int to = std::min(from + kBlock - 1, pendingTo_);
        int r0[kBlock], r1[kBlock];
        int rMin = bottom + 1, rMax = top - 1;
        long long pixels = 0;
        for (int c = from; c <= to; ++c) {
            const std::size_t i = std::size_t(c - clip_.left());
            int a = 1, b = 0;
            if (low_[i] <= high_[i]) {
                // These are the rows whose centres lie within w of the column's extent, clipped to
                // the rows of the clip. A column left empty keeps a = 1, b = 0 and is skipped.
                a = std::max(ifloor(low_[i] - w + 0.5), top);
                b = std::min(ifloor(high_[i] + w - 0.5), bottom);
            }
            r0[c - from] = a;
            r1[c - from] = b;
            if (a <= b) {
                rMin = std::min(rMin, a);
                rMax = std::max(rMax, b);
                pixels += b - a + 1;
            }
        }
        if (rMin > rMax) continue;
        // When the spans fill less than a quarter of the block's bounding box, the spans are
        // written column by column. For example 16 columns of 2 pixels spread over rows 0..99 give
        // 32 × 4 = 128 < 100 × 16, so column by column.
        if (pixels * 4 < (long long)(rMax - rMin + 1) * (to - from + 1)) {
            // Short spans scattered over many rows: column by column is cheaper.
            for (int k = 0; k <= to - from; ++k) {
                if (r0[k] <= r1[k]) fill(from + k, r0[k], r1[k], colour);
            }
            continue;
        }
        for (int r = rMin; r <= rMax; ++r) {
            auto* line = reinterpret_cast<QRgb*>(bits_ + qsizetype(r) * stride_) + from;
            for (int k = 0; k <= to - from; ++k) {
                if (r >= r0[k] && r <= r1[k]) line[k] = colour;
            }
        }
    }
    // Back to the empty state that gather tests for.
    pendingFrom_ = 0;
    pendingTo_ = -1;
}

void SpanRaster::segment(double x0, double y0, double x1, double y1, double w, QRgb colour) {
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) {
        return;
    }
    if (clip_.isEmpty()) return;
    // The extents are indexed by column minus clip_.left(), and gather keeps columns inside the
    // clip, so one slot per clip column is enough.
    low_.resize(std::size_t(clip_.width()));
    high_.resize(std::size_t(clip_.width()));
    gather(x0, y0, x1, y1, w);
    flush(w, colour);
}

void SpanRaster::polyline(std::span<const QPointF> points, double scale, double w, QRgb colour) {
    if (clip_.isEmpty()) return;
    low_.resize(std::size_t(clip_.width()));
    high_.resize(std::size_t(clip_.width()));
    const QPointF* prev = nullptr;
    for (const QPointF& p : points) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) {
            // A break: what is pending belongs to the run that ends here.
            flush(w, colour);
            prev = nullptr;
            continue;
        }
        if (prev) {
            // A step back in x flushes first, so that no column's span joins the part drawn before
            // the step with the returning part.
            if (p.x() < prev->x()) flush(w, colour);
            // Only the coordinates are scaled, and the half width is already in device pixels.
            gather(prev->x() * scale, prev->y() * scale, p.x() * scale, p.y() * scale, w);
        }
        prev = &p;
    }
    flush(w, colour);
}

void SpanRaster::disc(QPointF centre, double radius, QRgb colour) {
    const double cx = centre.x(), cy = centre.y();
    if (!std::isfinite(cx) || !std::isfinite(cy)) return;
    // The rows whose centres lie within the radius: for cy = 10 and radius 2 they run from
    // ceil(7.5) = 8 to floor(11.5) = 11. The row bounds are kept in double until they are clipped.
    const double rTop = std::max(std::ceil(cy - radius - 0.5), double(clip_.top()));
    const double rBottom = std::min(std::floor(cy + radius - 0.5), double(clip_.bottom()));
    for (double r = rTop; r <= rBottom; ++r) {
        const double dy = r + 0.5 - cy;
        // The half chord at the row's centre, by Pythagoras; the max keeps sqrt off negative
        // values at the edge rows.
        const double half = std::sqrt(std::max(radius * radius - dy * dy, 0.0));
        const double c0 = std::max(std::ceil(cx - half - 0.5), double(clip_.left()));
        const double c1 = std::min(std::floor(cx + half - 0.5), double(clip_.right()));
        if (c0 > c1) continue;
        auto* line = reinterpret_cast<QRgb*>(bits_ + qsizetype(r) * stride_);
        std::fill(line + int(c0), line + int(c1) + 1, colour);
    }
}

namespace {

inline QRgb blend(QRgb dst, QRgb src, int a) {
    // Alpha runs up to 256, where the weights become 256 : 0, and >> 8 divides by 256: with src
    // red 255, dst 0 and a = 128 the result is 127. The result is always opaque.
    const int na = 256 - a;
    const int r = (qRed(src) * a + qRed(dst) * na) >> 8;
    const int g = (qGreen(src) * a + qGreen(dst) * na) >> 8;
    const int b = (qBlue(src) * a + qBlue(dst) * na) >> 8;
    return qRgb(r, g, b);
}

}  // namespace

void SpanRaster::column(int col, int r0, int r1, QRgb colour, int alpha) {
    if (col < clip_.left() || col > clip_.right()) return;
    r0 = std::max(r0, clip_.top());
    r1 = std::min(r1, clip_.bottom());
    if (r0 > r1) return;
    // At full opacity the run is a plain overwrite, with no need to read the pixels first.
    if (alpha >= 256) {
        fill(col, r0, r1, colour);
        return;
    }
    uchar* p = bits_ + qsizetype(r0) * stride_ + qsizetype(col) * 4;
    for (int r = r0; r <= r1; ++r, p += stride_) {
        auto* px = reinterpret_cast<QRgb*>(p);
        *px = blend(*px, colour, alpha);
    }
}

void SpanRaster::row(int r, int c0, int c1, QRgb colour, int alpha) {
    if (r < clip_.top() || r > clip_.bottom()) return;
    c0 = std::max(c0, clip_.left());
    c1 = std::min(c1, clip_.right());
    if (c0 > c1) return;
    auto* line = reinterpret_cast<QRgb*>(bits_ + qsizetype(r) * stride_);
    // Rows are clipped the same way as columns, and the check for full opacity is made per pixel.
    for (int c = c0; c <= c1; ++c) line[c] = alpha >= 256 ? colour : blend(line[c], colour, alpha);
}

}  // namespace dolab::ui
