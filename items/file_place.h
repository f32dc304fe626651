#pragma once
// Placing a file's new content: the content is first written next to the
// target as "<target>._tm"; the existing file is set aside as "<target>._rb"
// (so the action stays undoable until the run is committed), then the
// temporary copy is moved into place. A target in use is retried with the
// user's consent or replaced at the next restart.
#include <windows.h>

#include <string>
#include <vector>

#include "containers/archive_layout.h"
#include "containers/object_store.h"
#include "runtime/ptr_list.h"

namespace vel {

// The failure class of a file's placement error: a folder standing in the
// file's place (ERROR_DIRECTORY) stops the run whatever the package's mask
// says, since the product would be incomplete; other errors are files (1).
uint32_t FileFailureClass(DWORD error);

inline constexpr wchar_t kFileTemporarySuffix[] = L"._tm";
inline constexpr wchar_t kFileSetAsideSuffix[] = L"._rb";
inline constexpr wchar_t kLocalFileSuffix[] = L".local";

// String 256: the question shown for a file in use (target, error, the
// system's error text); Retry and Cancel with the warning icon, Cancel by
// default.
inline constexpr uint16_t kStringFileInUse = 256;
inline constexpr UINT kFileInUseStyle = 0x35;

// Unless FileFlags has 0x8 or 0x40, an existing target is moved to
// "<target>._rb" (an older copy there deleted first): trace 0x7403C
// (target, set-aside path) and SetAsidePath set; a failure traces 0x7A03E
// "%s|%s|%lu" and leaves the target (the installation goes on). True when
// the target was moved.
bool SetAsideFile(Record& file);

// Moves the temporary copy over the target (its read-only and system
// attributes cleared first) and sets FileAttributes. A temporary file
// (0x40) then becomes a tracked path in state 2 (trace 0x76004); with 0x100
// the empty "<target>.local" is created (0x200 set, trace 0x7403F; failure
// 0x7C03A "%s|%lu"). A failed move traces 0x7C006 "%s|%s|%lu". Errors other
// than 5, 32, 33 and 183 set InstallState -1, delete the temporary copy and
// are returned. A target in use asks string 256 (unless ProductFlags bit 6)
// and tries again on Retry; otherwise the temporary copy becomes a rename at
// restart (tracked path in state 3 whose target is the file's, TrackedRef,
// trace 0x76000, DeferredReplace 1) and 0 is returned; a temporary file
// cannot wait for the restart and fails as above.
DWORD MoveIntoPlace(SetupDatabase& db, Record& file, const std::wstring& temporary);

// SetAsideFile, MoveIntoPlace (its error returned, after the set-aside copy
// was moved back, trace 0x7401B), SetRebootNeeded (1) for
// FileFlags bit 1, the file appended to changed, ClearPendingDeletes of the
// target (failure traced 0x7A018 "%s|%lu"), SharedDllIncrement. 0 on success.
// movedAhead: a placement worker moved the temporary copy of the file
// installed new into place already (PlaceNewFileAhead); what follows the
// move is done as for any file.
DWORD InstallFromTemp(SetupDatabase& db, Record& file, const std::wstring& temporary, PtrList<Record>& changed,
                      bool movedAhead = false);

// A file to install new, as a placement worker sees it: copies of its
// record's fields, since workers touch no record.
struct NewFileAhead {
  std::wstring target;   // TargetPath
  uint32_t attributes;   // FileAttributes
};

// What a placement worker did.
struct AheadPlacement {
  bool probed = false;     // the folder was there and the target absent
  DWORD extractError = 0;  // of ExtractEntryFromMemory to "<target>._tm"
  uint64_t progressed = 0; // the bytes the extraction progress is to be told of
  bool moved = false;      // the temporary copy was written and moved into place, with its attributes
};

// The file-system part of installing a new file, on a worker thread and
// ahead of the ordered steps: the entry's data written to a new temporary
// copy (ExtractEntryFromMemory), moved into place where nothing stands
// (never replacing) and given its attributes. An existing temporary copy, a
// missing folder or a file at the target leave nothing made and the file to
// the ordered steps (probed false); a failed write is probed only when the
// target is absent, since an existing target would have made a decision that
// writes nothing. Traces nothing and changes no record: the ordered steps
// (PrepareFileInstall and InstallFromTemp with placedAhead / movedAhead)
// follow when its turn comes.
void PlaceNewFileAhead(const NewFileAhead& file, const EntryHeader& header, const std::vector<uint8_t>& data,
                       DWORD readError, AheadPlacement& placed);
// Takes away what PlaceNewFileAhead made, for a file whose turn never comes.
void UndoPlacedAhead(const NewFileAhead& file, const AheadPlacement& placed);

// ClearPendingDeletes of the file's target, a failure traced 0x7A018.
void ClearFilePendingDeletes(SetupDatabase& db, const Record& file);

}  // namespace vel
