// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <span>
#include <vector>

namespace dolab {

/// The samples of one channel, oldest first, in fixed-size chunks: appending never moves or
/// copies what is already there (a long run grows by whole chunks, not by doubling), so a view
/// may keep reading a range while the run goes on. Only the first chunk grows in steps until it is
/// full, so that the many short series of a history cost little. Read by index or chunk by chunk
/// (`forEachSpan`); one thread appends, and readers on other threads read only a series nobody
/// appends to any more.
class SampleSeries {
public:
    static constexpr std::size_t kChunkShift = 13;
    /// Samples per chunk (64 KiB of doubles).
    static constexpr std::size_t kChunkSize = std::size_t(1) << kChunkShift;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = double;
        using difference_type = std::ptrdiff_t;
        using pointer = const double*;
        using reference = const double&;

        const_iterator() = default;
        const_iterator(const SampleSeries* s, std::size_t i) : s_(s), i_(i) {}
        reference operator*() const { return (*s_)[i_]; }
        reference operator[](difference_type n) const {
            return (*s_)[std::size_t(difference_type(i_) + n)];
        }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        const_iterator operator++(int) {
            auto t = *this;
            ++i_;
            return t;
        }
        const_iterator& operator--() {
            --i_;
            return *this;
        }
        const_iterator operator--(int) {
            auto t = *this;
            --i_;
            return t;
        }
        const_iterator& operator+=(difference_type n) {
            i_ = std::size_t(difference_type(i_) + n);
            return *this;
        }
        const_iterator& operator-=(difference_type n) {
            i_ = std::size_t(difference_type(i_) - n);
            return *this;
        }
        friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
        friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
        friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return difference_type(a.i_) - difference_type(b.i_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.i_ == b.i_;
        }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
            return a.i_ <=> b.i_;
        }

    private:
        const SampleSeries* s_ = nullptr;
        std::size_t i_ = 0;
    };

    SampleSeries() = default;
    SampleSeries(std::initializer_list<double> values) { append(values); }
    explicit SampleSeries(std::span<const double> values) { append(values); }
    /// Copies the samples of a vector (runs built from plain lists: readers, tests).
    SampleSeries(const std::vector<double>& values) { append(values); }
    SampleSeries(const SampleSeries&) = default;
    SampleSeries(SampleSeries&&) noexcept = default;
    SampleSeries& operator=(const SampleSeries&) = default;
    SampleSeries& operator=(SampleSeries&&) noexcept = default;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const double& operator[](std::size_t i) const {
        return chunks_[i >> kChunkShift][i & (kChunkSize - 1)];
    }
    const double& front() const { return (*this)[0]; }
    const double& back() const { return (*this)[size_ - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

    void append(std::span<const double> values);
    void append(std::initializer_list<double> values) {
        append(std::span<const double>(values.begin(), values.size()));
    }
    void push_back(double v) { append(std::span<const double>(&v, 1)); }
    void clear() {
        chunks_.clear();
        size_ = 0;
    }
    /// Room for `n` samples in all, as far as the first chunk goes (readers of a known count).
    void reserve(std::size_t n);

    /// Calls `f(std::span<const double>)` for the contiguous pieces of [from, to), in order.
    template <typename F>
    void forEachSpan(std::size_t from, std::size_t to, F&& f) const {
        to = std::min(to, size_);
        while (from < to) {
            const std::size_t chunk = from >> kChunkShift;
            const std::size_t offset = from & (kChunkSize - 1);
            const std::size_t n = std::min(to - from, kChunkSize - offset);
            f(std::span<const double>(chunks_[chunk].data() + offset, n));
            from += n;
        }
    }
    /// A contiguous copy of [from, to) (for the few readers that need one: fits, FFTs).
    std::vector<double> copy(std::size_t from, std::size_t to) const;
    std::vector<double> toVector() const { return copy(0, size_); }

    /// Bytes held for samples (all chunks' capacity).
    std::size_t capacityBytes() const;

    bool operator==(const SampleSeries& o) const;

private:
    std::vector<std::vector<double>> chunks_;
    std::size_t size_ = 0;
};

}  // namespace dolab
