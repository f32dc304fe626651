#pragma once
// The file actions: "a115" installs the files from their sources, "a116"
// removes the files to remove (its handler table is in file_remove.h). Both
// share Commit (delete the set-aside copies; a116's with workers) and
// Rollback (undo what the run did), over their ChangedItems last to first.
#include <windows.h>

#include <cstdint>

#include "containers/object_store.h"
#include "engine/action_handlers.h"

namespace vel {

// Extension library events of the file actions.
inline constexpr uint32_t kEventInstallFilesBegin = 12;
inline constexpr uint32_t kEventInstallFilesEnd = 13;
inline constexpr uint32_t kEventRemoveFilesBegin = 20;
inline constexpr uint32_t kEventRemoveFilesEnd = 21;

// Progress bands (tenths of the whole): the action of the run's direction
// takes the most.
inline constexpr int32_t kFileProgressMajor = 850;
inline constexpr int32_t kFileProgressMinor = 100;

// The band of the file action: major for a115 in install, repair and resume
// and for a116 in remove mode, minor otherwise.
int32_t FileProgressWeight(bool installing, uint32_t mode);

// a115 Execute: the band over the bytes to install, event 12,
// InstallFileSources, event 13. -4 when the sources ended cancelled, -3 when
// one ended with another error, else 0.
int32_t ExecuteInstallFiles(Record& action, SetupDatabase& db, const EventBlock* context);

// a116 Execute: -4 when PollCancel answers true; the band over the bytes to
// remove, event 20; every "file" record whose RequestedAction is negative
// (kept ones left under /u, those of a missing assembly store skipped) goes
// through RemoveFileItem (a cancellation ends the walk); event 21; 0.
int32_t ExecuteRemoveFiles(Record& action, SetupDatabase& db, const EventBlock* context);

// Commit: DeleteMatchingFiles of each SetAsidePath (trace 0x7403D).
int32_t CommitFiles(Record& action, SetupDatabase& db, const EventBlock* context);

// Rollback, with p = PreviousState and s = InstallState:
//   p 0, s 1 to 3 (installed by the run): s 1 and 2 restored (the new file
//     deleted, trace 0x7403E "%s|%s|%lu", the set-aside copy moved back,
//     0x7401B or 0x7A03F "%s|%s|%lu"), then SharedDllDecrement;
//   p not 0, s 0 (removed by the run): the set-aside copy moved back (the
//     target itself is never deleted: a file the removal kept stays), and
//     for p 1 to 3 SharedDllIncrement;
// and InstallState := p. A file replaced at the next restart was never
// replaced: its target stays (the pending copy is discarded with the run's
// tracked paths).
int32_t RollbackFiles(Record& action, SetupDatabase& db, const EventBlock* context);

// One file of a116: decides by RemoveAction (-1 unless the target was
// changed after it was created, -2 only when InstallState is 1, -3 always,
// -4 the backup copied back or, without one, removed; 0, -5, -6 never), a
// shared file stays while others still count it, a protected file always
// stays. Removing: trace 0x72018, BackupBeforeReplace, SetAsideFile, the
// target deleted (through its tracked path when it has one), its companions
// (".hlp": ".ann", ".bmk", ".ftg", ".fts", ".gid"; ".ocx": ".oca"; trace
// 0x74009 "%s|%lu") and its ".local" file (trace 0x74040 "%s|%lu"), ByteSize
// to the progress. Keeping: the backup restored (trace 0x7402A "%s|%s|%lu"),
// or trace 0x72017 and its tracked path marked done. Then
// SharedDllDecrement, PreviousState, InstallState 0, appended to changed.
void RemoveFileItem(SetupDatabase& db, Record& file, PtrList<Record>& changed);

// Whether RemoveFileItem would delete the file planned for removal (its
// RemoveAction, shared counts and protection; a backup put back keeps it).
bool FileRemovalRemoves(const Record& file);

inline constexpr ActionHandlerTable kInstallFilesHandlers{ExecuteInstallFiles, CommitFiles, RollbackFiles, nullptr};

}  // namespace vel
