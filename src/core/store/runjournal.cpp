// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/runjournal.h"

#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <unordered_map>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace dolab::journal {
namespace {

// Every chunk header begins with this value. forEachChunk stops at the first position where it is
// missing, so a reader never skips past damage to look for later chunks.
constexpr std::uint32_t kMarker = 0xD01AB10Cu;
// The header is a 4-byte marker, a 4-byte payload length, a 4-byte CRC and a 1-byte kind, all
// little-endian. The length counts the payload only, but the CRC covers the kind byte and the
// payload.
constexpr std::size_t kHeaderBytes = 13;  // marker, length, checksum, kind
// Samples per chunk when a whole run is written at once (64 KiB of doubles).
constexpr std::size_t kSamplesPerChunk = 8192;
// A Begin chunk carries this value when the run has no startedAt, and replay then leaves startedAt
// unset.
constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::min();

// These values are stored on disk, so renumbering them changes how existing files are read. After
// reading the id, replay skips any kind that is not handled here.
enum Kind : std::uint8_t { Session = 1, Begin, Entry, Samples, End, Remove };

template <typename T>
void put(std::string& out, T v) {
    // The value is converted to little-endian whatever the host order, so the same journal reads
    // the same on any machine.
    const T le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&le), sizeof le);
}

void putText(std::string& out, const QString& text) {
    // Text is a u32 byte count followed by that many UTF-8 bytes, with no terminator. Cursor::text
    // reads it back.
    const QByteArray utf8 = text.toUtf8();
    put<std::uint32_t>(out, std::uint32_t(utf8.size()));
    out.append(utf8.constData(), std::size_t(utf8.size()));
}

// Opens a chunk of `kind`; `closeChunk` fills in its length and checksum.
std::size_t openChunk(std::string& out, Kind kind) {
    // The 13 header bytes are reserved as zeros, and the kind is written now because closeChunk's
    // CRC includes it. The returned offset must be passed to closeChunk once the whole payload has
    // been appended.
    const std::size_t at = out.size();
    out.append(kHeaderBytes, '\0');
    out[at + 12] = char(kind);
    return at;
}

void closeChunk(std::string& out, std::size_t at) {
    // The length is everything appended since openChunk minus the header. For example, appendEnd's
    // payload is 8+4+4+4 = 20 bytes, so the length is 20, the CRC covers 21 bytes and the chunk
    // takes 33.
    const std::uint32_t length = std::uint32_t(out.size() - at - kHeaderBytes);
    const auto* kindAndPayload = reinterpret_cast<const Bytef*>(out.data() + at + 12);
    const std::uint32_t crc = std::uint32_t(crc32(0, kindAndPayload, uInt(length + 1)));
    const std::uint32_t header[3] = {qToLittleEndian(kMarker), qToLittleEndian(length),
                                     qToLittleEndian(crc)};
    // memcpy is used because the header offset inside the string need not be aligned for uint32.
    std::memcpy(out.data() + at, header, sizeof header);
}

// Reads fields of a payload; `ok` turns false on a payload too short for what is asked.
class Cursor {
public:
    Cursor(const uchar* p, std::size_t n) : p_(p), end_(p + n) {}
    template <typename T>
    T get() {
        // A short read sets ok to false and returns zero without moving. A later, smaller read
        // could still succeed, so callers check ok after a group of reads.
        if (std::size_t(end_ - p_) < sizeof(T)) {
            ok = false;
            return T{};
        }
        T v;
        // Payloads sit inside a mapped file at arbitrary offsets, so fields are copied rather than
        // read through a cast pointer.
        std::memcpy(&v, p_, sizeof v);
        p_ += sizeof v;
        return qFromLittleEndian(v);
    }
    QString text() {
        const std::uint32_t n = get<std::uint32_t>();
        // A length prefix larger than the bytes left fails the read instead of running past the
        // payload.
        if (!ok || std::size_t(end_ - p_) < n) {
            ok = false;
            return {};
        }
        const QString s = QString::fromUtf8(reinterpret_cast<const char*>(p_), qsizetype(n));
        p_ += n;
        return s;
    }
    std::size_t left() const { return std::size_t(end_ - p_); }
    const uchar* at() const { return p_; }
    bool ok = true;

private:
    const uchar* p_;
    const uchar* end_;
};

// The pointers point into the bytes being scanned and are valid only while that FileBytes or
// buffer lives.
struct Chunk {
    Kind kind;
    const uchar* payload;
    std::size_t length;
    const uchar* start;  // the header
    std::size_t bytes;   // header and payload
};

// Calls `f(chunk)` for every whole chunk; returns the bytes they take. Stops at the first chunk
// that is torn or damaged: nothing after it is read.
template <typename F>
std::int64_t forEachChunk(const uchar* data, std::int64_t size, F&& f) {
    std::int64_t pos = 0;
    // A tail shorter than a header is not read. It counts as torn because the returned position
    // stays short of the size.
    while (size - pos >= std::int64_t(kHeaderBytes)) {
        std::uint32_t header[3];
        std::memcpy(header, data + pos, sizeof header);
        const std::uint32_t marker = qFromLittleEndian(header[0]);
        const std::uint32_t length = qFromLittleEndian(header[1]);
        const std::uint32_t crc = qFromLittleEndian(header[2]);
        if (marker != kMarker) break;
        // The payload runs past the end of the data, which is what a write cut off mid-chunk
        // leaves.
        if (size - pos - std::int64_t(kHeaderBytes) < std::int64_t(length)) break;
        const uchar* kindAndPayload = data + pos + 12;
        // The CRC is checked over the kind and payload, so a damaged byte anywhere in them ends
        // the scan here.
        if (std::uint32_t(crc32(0, kindAndPayload, uInt(length + 1))) != crc) break;
        f(Chunk{Kind(kindAndPayload[0]), kindAndPayload + 1, length, data + pos,
                kHeaderBytes + length});
        pos += std::int64_t(kHeaderBytes + length);
    }
    // Only the bytes of whole chunks are counted. For example, two 33-byte chunks followed by 10
    // stray bytes return 66; replay compares this with the size to set torn, and merge copies only
    // this prefix.
    return pos;
}

std::uint64_t idOf(const Chunk& c) {
    // Session and Remove chunks carry no run id, so 0 is returned; newRunId never yields 0.
    if (c.kind == Session || c.kind == Remove) return 0;
    Cursor cur(c.payload, c.length);
    return cur.get<std::uint64_t>();
}

// A mapped (or, when mapping fails, read) file.
class FileBytes {
public:
    // The whole file is mapped, and when mapping fails it is read into copy_. Either way data
    // stays valid for the object's lifetime.
    bool open(const QString& path, QString* error) {
        file_.setFileName(path);
        if (!file_.open(QIODevice::ReadOnly)) {
            *error = file_.errorString();
            return false;
        }
        size_ = file_.size();
        // An empty file leaves data null. With size 0, forEachChunk reads nothing.
        if (size_ == 0) return true;
        data_ = file_.map(0, size_);
        if (!data_) {
            copy_ = file_.readAll();
            if (copy_.size() != size_) {
                *error = file_.errorString();
                return false;
            }
            data_ = reinterpret_cast<uchar*>(copy_.data());
        }
        return true;
    }
    const uchar* data() const { return data_; }
    std::int64_t size() const { return size_; }

private:
    QFile file_;
    uchar* data_ = nullptr;
    QByteArray copy_;
    std::int64_t size_ = 0;
};

}  // namespace

// Setting the low bit makes every id odd, never 0, which idOf reserves for chunks without a run.
RunId newRunId() { return QRandomGenerator::global()->generate64() | 1u; }

void appendSession(std::string& out, const QString& stamp) {
    // Replay keeps only the first Session stamp in a file, and merge copies only the first one
    // across all its sources.
    const std::size_t at = openChunk(out, Session);
    putText(out, stamp);
    closeChunk(out, at);
}

void appendBegin(std::string& out, RunId id, const RunData& run) {
    const std::size_t at = openChunk(out, Begin);
    put<std::uint64_t>(out, id);
    // The Begin payload is the id, tansolaymau, and the start time in ms since the epoch or
    // kNoTime.
    put<std::int32_t>(out, run.tansolaymau);
    put<std::int64_t>(out, run.startedAt ? run.startedAt->toMSecsSinceEpoch() : kNoTime);
    closeChunk(out, at);
}

void appendEntry(std::string& out, RunId id, int entry, const QString& name, const QString& unit) {
    // Replay accepts an Entry only if its index equals the number of entries already held, so
    // entries must be journaled in order 0, 1, 2, and so on.
    const std::size_t at = openChunk(out, Entry);
    put<std::uint64_t>(out, id);
    put<std::uint32_t>(out, std::uint32_t(entry));
    putText(out, name);
    putText(out, unit);
    closeChunk(out, at);
}

void appendSamples(std::string& out, RunId id, int entry, std::uint64_t from,
                   std::span<const double> samples) {
    // Samples are split into chunks of at most 8192, each naming its first sample index. For
    // example, 20000 samples from 100 give chunks at 100 and 8292 (8192 each) and at 16484 (3616).
    // An empty span writes nothing.
    while (!samples.empty()) {
        const std::size_t n = std::min(samples.size(), kSamplesPerChunk);
        const std::size_t at = openChunk(out, Samples);
        put<std::uint64_t>(out, id);
        put<std::uint32_t>(out, std::uint32_t(entry));
        put<std::uint64_t>(out, from);
        // On little-endian hosts the doubles are copied raw. Otherwise each bit pattern goes
        // through put, giving the same bytes on disk either way.
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            out.append(reinterpret_cast<const char*>(samples.data()), n * sizeof(double));
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                std::uint64_t bits;
                std::memcpy(&bits, &samples[i], sizeof bits);
                put<std::uint64_t>(out, bits);
            }
        }
        closeChunk(out, at);
        from += n;
        samples = samples.subspan(n);
    }
}

// Only what is not yet journaled is written: from[e] is how many samples of entry e are already in
// the file. For example, with from = {50} and entries of 80 and 30 samples, this writes samples
// 50–79 of entry 0, then an Entry chunk and samples 0–29 of entry 1, then End.
void appendRunRest(std::string& out, RunId id, const RunData& run, bool begun,
                   const std::vector<std::uint64_t>& from, bool unfinished) {
    // A run already begun in the file must not get a second Begin.
    if (!begun) appendBegin(out, id, run);
    for (std::size_t e = 0; e < run.devices.size(); ++e) {
        const RunEntry& entry = run.devices[e];
        std::uint64_t start = 0;
        if (e < from.size()) {
            start = from[e];
        } else {
            appendEntry(out, id, int(e), entry.name, entry.donVi);
        }
        entry.data.forEachSpan(start, entry.data.size(), [&](std::span<const double> piece) {
            appendSamples(out, id, int(e), start, piece);
            // start advances by each piece's length, so every Samples chunk names the index of its
            // first sample.
            start += piece.size();
        });
    }
    appendEnd(out, id, run.time, run.tansolaymau, unfinished);
}

void appendEnd(std::string& out, RunId id, int number, int period, bool unfinished) {
    // bit 0 of the trailing flags word marks the run as unfinished.
    const std::size_t at = openChunk(out, End);
    put<std::uint64_t>(out, id);
    put<std::int32_t>(out, number);
    put<std::int32_t>(out, period);
    put<std::uint32_t>(out, unfinished ? 1u : 0u);
    closeChunk(out, at);
}

void appendRemove(std::string& out, std::span<const RunId> ids) {
    // The payload is a count followed by that many ids. Replay ignores ids it has not seen yet.
    const std::size_t at = openChunk(out, Remove);
    put<std::uint32_t>(out, std::uint32_t(ids.size()));
    for (RunId id : ids) put<std::uint64_t>(out, id);
    closeChunk(out, at);
}

bool read(const QString& path, Content* content, QString* error) {
    *content = Content{};
    // A missing file is not an error: content stays empty and the result is true.
    if (!QFile::exists(path)) return true;
    FileBytes bytes;
    if (!bytes.open(path, error)) return false;
    replay(bytes.data(), bytes.size(), content);
    return true;
}

// The result lists the runs whose End was seen, in End-chunk order, then the runs begun but never
// ended, in the order of their first chunk.
void replay(const uchar* data, std::int64_t size, Content* content) {
    *content = Content{};
    struct Building {
        std::shared_ptr<RunData> run = std::make_shared<RunData>();
        bool ended = false;
        bool removed = false;
        // bytes totals every chunk of the run, so a later Remove can add all of them to deadBytes.
        std::int64_t bytes = 0;
    };
    std::unordered_map<RunId, Building> runs;
    std::vector<RunId> begun, ended;
    const auto runOf = [&](RunId id) -> Building& {
        // A run is created by the first chunk of any kind carrying its id, and begun records that
        // order. A Samples chunk for an unknown id therefore creates an empty run.
        auto [it, added] = runs.try_emplace(id);
        if (added) begun.push_back(id);
        return it->second;
    };
    content->validBytes = forEachChunk(data, size, [&](const Chunk& c) {
        Cursor cur(c.payload, c.length);
        switch (c.kind) {
            case Session:
                if (content->session.isEmpty()) content->session = cur.text();
                return;
            case Remove: {
                const std::uint32_t n = cur.get<std::uint32_t>();
                for (std::uint32_t i = 0; i < n && cur.ok; ++i) {
                    const auto it = runs.find(cur.get<std::uint64_t>());
                    // Ids that are unknown or already removed are skipped, so a repeated id adds
                    // to deadBytes once. An id not yet seen is not marked, so its later chunks
                    // still build a live run.
                    if (it == runs.end() || it->second.removed) continue;
                    it->second.removed = true;
                    content->deadBytes += it->second.bytes;
                }
                // The Remove chunk itself is also counted as dead, since a rewrite leaves it out.
                content->deadBytes += std::int64_t(c.bytes);
                return;
            }
            default:
                break;
        }
        const RunId id = cur.get<std::uint64_t>();
        Building& b = runOf(id);
        b.bytes += std::int64_t(c.bytes);
        // Chunks of a run that is already removed count as dead and change nothing.
        if (b.removed) {
            content->deadBytes += std::int64_t(c.bytes);
            return;
        }
        RunData& run = *b.run;
        switch (c.kind) {
            case Begin: {
                run.tansolaymau = cur.get<std::int32_t>();
                const std::int64_t started = cur.get<std::int64_t>();
                if (cur.ok && started != kNoTime)
                    run.startedAt = QDateTime::fromMSecsSinceEpoch(started);
                break;
            }
            case Entry: {
                const std::uint32_t e = cur.get<std::uint32_t>();
                const QString name = cur.text();
                const QString unit = cur.text();
                // Entries come in order; one already held or out of order is not this program's.
                if (!cur.ok || e != run.devices.size()) break;
                run.devices.push_back(RunEntry{name, unit, {}});
                break;
            }
            case Samples: {
                const std::uint32_t e = cur.get<std::uint32_t>();
                const std::uint64_t from = cur.get<std::uint64_t>();
                // Samples for an entry that has not been declared are dropped.
                if (!cur.ok || e >= run.devices.size()) break;
                SampleSeries& series = run.devices[e].data;
                // A stretch continues its entry. One already held (in part) is not held twice;
                // one past a gap (never written by this program) cannot be placed.
                if (from > series.size()) break;
                // The payload after id, entry and from is whole doubles; a trailing partial double
                // is ignored.
                const std::size_t n = cur.left() / sizeof(double);
                // The overlap with samples already held is skipped. For example, with 100 held, a
                // chunk from 90 with 20 values appends 10 (indexes 100–109), while one from 90
                // with 10 values adds nothing.
                const std::size_t skip = std::size_t(series.size() - from);
                if (skip >= n) break;
                std::vector<double> values(n - skip);
                std::memcpy(values.data(), cur.at() + skip * sizeof(double),
                            values.size() * sizeof(double));
                if constexpr (Q_BYTE_ORDER != Q_LITTLE_ENDIAN)
                    for (double& v : values) {
                        std::uint64_t bits;
                        std::memcpy(&bits, &v, sizeof bits);
                        bits = qFromLittleEndian(bits);
                        std::memcpy(&v, &bits, sizeof bits);
                    }
                series.append(values);
                break;
            }
            case End: {
                const std::int32_t number = cur.get<std::int32_t>();
                const std::int32_t period = cur.get<std::int32_t>();
                const std::uint32_t flags = cur.get<std::uint32_t>();
                // Only the first End of a run counts. A later one would otherwise change its
                // fields and add it to ended a second time.
                if (!cur.ok || b.ended) break;
                run.time = number;
                run.tansolaymau = period;
                run.unfinished = (flags & 1u) != 0;
                b.ended = true;
                ended.push_back(id);
                break;
            }
            default:
                break;
        }
    });
    // The file counts as torn when bytes remain after the last whole chunk.
    content->torn = content->validBytes < size;

    // Unfinished runs are numbered after the highest number among finished ones. For example,
    // finished numbers 3 and 7 give two unfinished runs 8 and 9.
    int lastNumber = 0;
    for (RunId id : ended) {
        Building& b = runs[id];
        // A run removed after it ended is left out.
        if (b.removed) continue;
        lastNumber = std::max(lastNumber, b.run->time);
        content->runs.push_back(b.run);
        content->ids.push_back(id);
    }
    for (RunId id : begun) {
        Building& b = runs[id];
        if (b.removed || b.ended) continue;
        b.run->unfinished = true;
        b.run->time = ++lastNumber;
        content->runs.push_back(b.run);
        content->ids.push_back(id);
    }
}

// The output is built in dest.tmp and renamed over dest only when complete and synced, so dest
// holds either its old content or the full merge. From each source in order, it copies the chunks
// of living runs, the first Session chunk overall and no Remove chunks, which drops dead bytes.
bool merge(const QStringList& sources, const QString& dest, QString* error, int closedSources) {
    const QString temporary = dest + QStringLiteral(".tmp");
    QDir().mkpath(QFileInfo(dest).absolutePath());
    QFile out(temporary);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = out.errorString();
        return false;
    }
    bool sessionWritten = false;
    bool ok = true;
    std::string buffer;
    // After a failed write, further writes are skipped. The buffer is written out once it reaches
    // 1 MiB.
    const auto flush = [&] {
        if (!ok || buffer.empty()) return;
        if (out.write(buffer.data(), qint64(buffer.size())) != qint64(buffer.size())) {
            *error = out.errorString();
            ok = false;
        }
        buffer.clear();
    };
    for (qsizetype s = 0; s < sources.size(); ++s) {
        const QString& source = sources[s];
        // A missing source adds nothing; only a source that fails to read aborts the merge.
        if (!QFile::exists(source)) continue;
        Content content;
        if (!read(source, &content, error)) return false;
        std::unordered_map<RunId, const RunData*> alive;
        for (std::size_t i = 0; i < content.ids.size(); ++i)
            alive.emplace(content.ids[i], content.runs[i].get());
        FileBytes bytes;
        if (!bytes.open(source, error)) return false;
        // Scanning stops at validBytes, so a torn tail is never copied.
        forEachChunk(bytes.data(), content.validBytes, [&](const Chunk& c) {
            if (!ok) return;
            if (c.kind == Session) {
                if (sessionWritten) return;
                sessionWritten = true;
            } else if (c.kind == Remove || !alive.count(idOf(c))) {
                return;
            }
            buffer.append(reinterpret_cast<const char*>(c.start), c.bytes);
            if (buffer.size() >= (std::size_t(1) << 20)) flush();
        });
        // Runs this source left unfinished are closed here, so that they keep their place.
        for (std::size_t i = 0; i < content.ids.size() && s < closedSources; ++i) {
            const RunData& run = *content.runs[i];
            if (run.unfinished) appendEnd(buffer, content.ids[i], run.time, run.tansolaymau, true);
        }
    }
    flush();
    // The data is synced before the rename, so the renamed file's content is already on disk.
    if (ok && !syncToDisk(int(out.handle()))) {
        *error = QStringLiteral("không ghi được xuống đĩa");
        ok = false;
    }
    out.close();
    if (ok) {
        std::error_code ec;
        // std::filesystem::rename replaces an existing dest.
        std::filesystem::rename(temporary.toStdU16String(), dest.toStdU16String(), ec);
        if (ec) {
            *error = QString::fromStdString(ec.message());
            ok = false;
        }
    }
    // On failure only the temporary file is removed; dest is untouched.
    if (!ok) QFile::remove(temporary);
    return ok;
}

// True on success. Windows flushes the handle behind fd, macOS uses fsync, and other systems use
// fdatasync, which also writes the metadata needed to read the data back.
bool syncToDisk(int fd) {
#if defined(Q_OS_WIN)
    return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) != 0;
#elif defined(Q_OS_DARWIN)
    return ::fsync(fd) == 0;
#else
    return ::fdatasync(fd) == 0;
#endif
}

// Files are taken in name order, oldest first, and grouped by the part of the name before the
// first '+' or '.'. For example, x+1.journal and x.journal share group x. The oldest files are
// deleted until there are at most maxStarts groups and maxBytes in total.
void pruneArchive(const QString& folder, int maxStarts, std::int64_t maxBytes) {
    QDir dir(folder);
    QFileInfoList files = dir.entryInfoList({QStringLiteral("*.journal")}, QDir::Files, QDir::Name);
    const auto startOf = [](const QFileInfo& f) {
        const QString name = f.fileName();
        const qsizetype cut =
            std::min(name.indexOf(QLatin1Char('+')) < 0 ? name.size() : name.indexOf('+'),
                     name.indexOf(QLatin1Char('.')));
        return name.left(cut);
    };
    std::int64_t total = 0;
    std::map<QString, int> perStart;
    for (const QFileInfo& f : files) {
        total += f.size();
        ++perStart[startOf(f)];
    }
    qsizetype oldest = 0;
    // The last file by name is never deleted, even when it alone exceeds maxBytes.
    while (files.size() - oldest > 1 && (int(perStart.size()) > maxStarts || total > maxBytes)) {
        const QFileInfo& f = files[oldest++];
        // A file that cannot be removed is skipped, but its size and group stay counted, so the
        // loop may go on to delete newer files.
        if (!QFile::remove(f.absoluteFilePath())) continue;
        total -= f.size();
        if (--perStart[startOf(f)] == 0) perStart.erase(startOf(f));
    }
}

}  // namespace dolab::journal
