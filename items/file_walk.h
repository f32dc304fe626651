#pragma once
// The steps of the archive walk that the ordered walk and the walk with
// placement workers share, so that both write the same traces, journal,
// progress and tracked paths in the same order.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>

#include "containers/archive_layout.h"
#include "containers/archive_reader.h"
#include "containers/object_store.h"
#include "runtime/ptr_list.h"

namespace vel {

// Trace 0x7C024 "%lu", reported with failure class 1; returns the error.
DWORD WalkFailed(DWORD error);

// The file record an entry names (none for support entries).
Record* EntryFile(SetupDatabase& db, const EntryHeader& header);

// A file whose decision wants new content: extract (its error traced 0x7C005,
// InstallState -1, reported), trace 0x74005, InstallFromTemp (an error
// reported). The error when a reported failure stops the run, else 0.
DWORD PlaceExtracted(SetupDatabase& db, Record& file, PtrList<Record>& changed,
                     const std::function<DWORD(const std::wstring&)>& extract, bool movedAhead);

// One entry whose header was read, straight from the reader: the checks of a
// repeated entry and of its size, an entry without a file record, the
// decision and the placement. The error that ends the walk, else 0.
DWORD WalkEntry(SetupDatabase& db, ArchiveReader& reader, const EntryHeader& header, PtrList<Record>& changed,
                std::unordered_set<uint64_t>& seen);

// The threads that place files at once: VEL_THREADS when set, else the
// processors (at most kMaxPlacementThreads); 1 is the ordered walk alone.
inline constexpr uint32_t kMaxPlacementThreads = 4;
uint32_t FilePlacementThreads();

// The walk with placement workers: the archive is read in order on this
// thread; small files to install new into a folder already made are placed
// by threads workers (PlaceNewFileAhead) while the entries after them are
// read; each file's ordered steps run here when its turn comes, after
// everything before it, with the cancellation asked before each entry as
// the ordered walk asks it. Any other entry waits for the files before it
// and is walked as the ordered walk walks it. When the walk stops at a file
// (a failure that stops the run, a cancellation), what the workers did for
// the files after it is taken away, so that the machine and the log are
// those of the ordered walk stopping there.
DWORD WalkArchiveAhead(SetupDatabase& db, ArchiveReader& reader, PtrList<Record>& changed,
                       std::unordered_set<uint64_t>& seen, uint32_t threads);

}  // namespace vel
