#pragma once
// Tracked paths: "fsta" records (serialized fields rec::fsta::OwnerRun,
// ItemRef, TrackState, Path, TargetPath) that remember the files and folders
// the setup created, set aside, copied or could not delete, and what becomes
// of each at the end of the run, on rollback, on uninstall and at the next
// restart. They live in the database's trackedPaths list and are saved with
// it, so a later repair or uninstall still knows them. OwnerRun is the random
// seed of the process (RuntimeContext) that created the record: the
// end-of-run processing and the rollback touch only the current run's.
//
// What each state becomes:
//   state                     end of a successful run   rollback   uninstall
//   0  nothing to do          purged                    purged     purged
//   1  copy pending           deleted                   deleted    deleted
//   2  temporary              deleted                   deleted    deleted
//   3  rename at restart      handed to the system      deleted    deleted
//   4  owned                  kept                      deleted    deleted
//   5  kept                   kept                      kept       kept
//  -1  deleting it failed     deletion at restart       deleted    deleted
//  -2  done                   purged                    purged     purged
//
// Errors 2 (file not found) and 3 (path not found) count as success for every
// deletion and removal here.
#include <windows.h>

#include <cstdint>
#include <string>

#include "containers/object_store.h"
#include "containers/object_store_fields.h"
#include "containers/record_types.h"

namespace vel {

enum TrackState : int32_t {
  kTrackNothing = 0,
  kTrackCopyPending = 1,     // Path is a temporary copy to be copied to TargetPath
  kTrackTemporary = 2,       // delete when the run ends
  kTrackRenameAtRestart = 3, // Path is to replace TargetPath at the next restart
  kTrackOwned = 4,           // delete on rollback or uninstall only
  kTrackKept = 5,            // never deleted by this mechanism
  kTrackDeleteFailed = -1,   // to be deleted at the next restart
  kTrackDone = -2,           // deleted or handed over
};

// ItemRef of a tracked folder (all bits set but bit 0).
inline constexpr uint64_t kTrackedFolder = 0xFFFFFFFFFFFFFFFEull;

// The reserved item ids of the support files recorded as pending copies.
inline constexpr uint64_t kTrackedSetupProgram = 0xFFFFFFFFFFFF0001ull;  // "Setup.exe"
inline constexpr uint64_t kTrackedSetupIcon = 0xFFFFFFFFFFFF0006ull;     // "Setup.ico"
inline constexpr uint64_t kTrackedExtensionDll = 0xFFFFFFFFFFFF000Bull;  // "_Setupx.dll"
inline constexpr uint64_t kTrackedReadme = 0xFFFFFFFFFFFF0011ull;        // "Readme.txt"

// FinishTrackedPaths flags.
enum FinishTrackedFlags : unsigned {
  kFinishNoRestartHandover = 1u << 0,  // hand nothing to the system (KeepMarkedItems)
  kFinishKeepTemporary = 1u << 1,      // leave the records in states 1 and 2 for the run's end
};

// DeleteMatchingFiles flags.
inline constexpr unsigned kMatchRecordOnly = 1u << 0;  // do not delete, only record (state -1)

// The run that a new record belongs to: the process's random seed.
uint64_t CurrentRunId();

inline int32_t TrackStateOf(const Record& tracked) { return Get(tracked, rec::fsta::TrackState); }
inline void SetTrackState(Record& tracked, int32_t state) { Set(tracked, rec::fsta::TrackState, state); }

// A new record of the current run with the item id, state 0 and a copy of the
// path, registered in the database and appended to its list; null when it
// cannot be created. Callers set the state (and the target path) right after.
Record* TrackPath(SetupDatabase& db, const std::wstring& path, uint64_t itemId);

// TrackPath in state 1. With a target folder text the target path becomes that
// text joined with the file name (the path's own file name when fileName is
// empty); the target keeps its variable references for CopyPendingTracked.
// 1359 when no record could be created, else 0.
DWORD TrackPendingCopy(SetupDatabase& db, const std::wstring& path, uint64_t itemId, const std::wstring& targetFolder,
                       const std::wstring& fileName);

// Deletes the record's path: a folder (ItemRef kTrackedFolder) with its whole
// contents in state 2, otherwise only when it is empty; a file after clearing
// its read-only and system attributes. Done or absent: state -2 (trace
// 0x7400B, or 0x7003B "%s|%lu" when it was absent) and 0. Any other error:
// state -1, trace 0x7A00A "%s|%lu", the error. An empty path is 0 untouched.
DWORD DeleteTracked(Record& tracked);

// Hands the record to the system for the next restart: state -1 a deletion
// (state -2 afterwards), state 3 the replacement of the target path by the
// path (state 4 afterwards, the path becoming the target path). The target
// path is first expanded and cleaned in place. Trace 0x76001 "%s|%s".
// 1 when handed over; 0 for other states, an empty path or target, or when
// the system refused.
int ScheduleAtReboot(SetupDatabase& db, Record& tracked);

// End of the run: sorts the list by path ignoring case, then, from the last
// record to the first (so a file inside a folder comes before the folder), for
// the current run's records: deletes states 1 and 2 (unless
// kFinishKeepTemporary), and hands states 3 and -1, and the deletions that
// failed, to the system (unless kFinishNoRestartHandover). Returns how many
// records were handed to the system.
uint32_t FinishTrackedPaths(SetupDatabase& db, unsigned flags);

// Rollback (current run) or uninstall (allRuns): deletes, last to first after
// the sort, every record in state 1, 2, 3, 4 or -1.
void DiscardTrackedPaths(SetupDatabase& db, bool allRuns);

// Removes from the list, and destroys, every record in state 0 or -2.
void PurgeTrackedPaths(SetupDatabase& db);

// The pending copies (state 1 with a target path), in list order: expand and
// clean the target, create its folder (up to 5 retries a second apart), copy
// over it. A copy that succeeded leaves the temporary in state 2 and a new
// record of the target in state 4 (trace 0x74008 "%s|%s"); one that failed
// becomes a rename at restart, state 3 (trace 0x7A00D "%s|%s|%lu").
void CopyPendingTracked(SetupDatabase& db);

// Deletes one file, its read-only and system attributes cleared only when the
// deletion is refused: the raw error (2 and 3 included), nothing traced or
// recorded. Safe on any thread.
DWORD DeleteOneFile(const std::wstring& path);

// Deletes every file matching the pattern (with itemId kTrackedFolder, every
// matching folder with its contents); with kMatchRecordOnly nothing is
// deleted. Each match that stays becomes a record in state -1 (deleted at
// the next restart), whose id goes to *recordId (cleared first; may be
// null). Returns the last deletion error, 0 when every match went, and the
// search error (traced 0x7A016 "%s|%lu") when nothing matches.
DWORD DeleteMatchingFiles(SetupDatabase& db, const std::wstring& pattern, uint64_t itemId, uint64_t* recordId,
                          unsigned flags);

}  // namespace vel
