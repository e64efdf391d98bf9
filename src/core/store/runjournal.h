// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "model/rundata.h"

namespace dolab::journal {

/// A run's identity inside journals: random, so that runs of several journals never collide
/// when their files are merged.
using RunId = std::uint64_t;

RunId newRunId();

// The journal is a sequence of chunks, each a small header (a marker, the payload's length and
// a CRC-32 of kind and payload) followed by the payload. A writer only ever appends whole chunks;
// a crash can leave the last chunk torn, which the reader recognises and drops.
//
// Chunk kinds, replayed in order:
//   Session  the moment the journal's first start began (archive names sort by it)
//   Begin    a run starts: its id, period and start time
//   Entry    a run gains an entry: its position, name and unit
//   Samples  a stretch of an entry's samples, with its position in the entry
//   End      a run is finished and joins the history, with its number
//   Remove   runs leave the history

/// Appends a Session chunk naming `stamp`.
void appendSession(std::string& out, const QString& stamp);
/// Appends a Begin chunk for `run`.
void appendBegin(std::string& out, RunId id, const RunData& run);
void appendEntry(std::string& out, RunId id, int entry, const QString& name, const QString& unit);
/// Appends one or more Samples chunks holding `samples`, which start at position `from`.
void appendSamples(std::string& out, RunId id, int entry, std::uint64_t from,
                   std::span<const double> samples);
/// Appends the whole of `run` from the positions in `from` (one per entry; entries past its end
/// are written whole with their Entry chunk) and its End chunk. `begun` says whether the Begin
/// chunk was written already.
void appendRunRest(std::string& out, RunId id, const RunData& run, bool begun,
                   const std::vector<std::uint64_t>& from, bool unfinished = false);
void appendEnd(std::string& out, RunId id, int number, int period, bool unfinished);
void appendRemove(std::string& out, std::span<const RunId> ids);

/// What a journal file tells.
struct Content {
    /// The history as it stood: finished runs in the order they joined it, then the runs that
    /// were begun and never finished (cut off), marked unfinished and numbered after the others.
    std::vector<std::shared_ptr<const RunData>> runs;
    std::vector<RunId> ids;
    /// The first Session stamp, empty when none.
    QString session;
    /// Bytes of whole chunks; what follows (a torn chunk) is not part of the journal.
    std::int64_t validBytes = 0;
    /// Bytes of chunks that belong to removed runs.
    std::int64_t deadBytes = 0;
    bool torn = false;
};

/// Reads and replays a journal file. A missing file is an empty journal; false (with the reason)
/// only when the file exists and cannot be read.
bool read(const QString& path, Content* content, QString* error);
/// Replays a journal's bytes.
void replay(const unsigned char* data, std::int64_t size, Content* content);

/// Writes into `dest` the chunks of the runs the `sources` still hold, source after source. The
/// first `closedSources` sources are journals of earlier starts: each run they left unfinished
/// gets an End chunk marking it so (numbered as `read` numbers it), so that it keeps its place
/// before the runs of later sources. The file is written beside `dest`, synced, then put in its
/// place.
bool merge(const QStringList& sources, const QString& dest, QString* error, int closedSources);

/// Flushes a file's data to the disk; false when the system refuses.
bool syncToDisk(int fd);

/// Deletes the oldest archive files of `folder` (names sort by the start that made them) until
/// it holds the runs of at most `maxStarts` starts and at most `maxBytes` bytes; the newest file
/// is always kept. A file's start is its name up to its first '.' or '+'.
void pruneArchive(const QString& folder, int maxStarts, std::int64_t maxBytes);

}  // namespace dolab::journal
