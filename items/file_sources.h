#pragma once
// Where the new content of the files comes from, visited in a fixed order:
//   1. the setup's own archive (ProductFlags bit 28), at the run's archive path;
//   2. disk-spanned archives "Disk%04u.vez" from disk 1 (bit 29), in the source
//      folder or, without one, beside the archive path;
//   3. the downloaded main archive of a web package (bit 30), MainArchivePath,
//      only when it exists (nothing is downloaded here);
//   4. the archives of components being installed that carry their own
//      package (ComponentFlags 0x10), at PackagePath, only when it exists;
//   5. external files (FileFlags bit 7), copied from the source folder.
// Each step runs only when the earlier ones ended without error. An archive
// is read once from start to end in its own entry order; each entry names its
// file record by id.
#include <windows.h>

#include <cstdint>
#include <unordered_set>

#include "containers/object_store.h"
#include "runtime/ptr_list.h"

namespace vel {

struct ArchiveReader;

inline constexpr wchar_t kDiskVolumeFormat[] = L"Disk%04u.vez";

// Entry ids whose upper 48 bits are all set are not product files.
inline bool IsSupportEntryId(uint64_t id) { return (id >> 16) == 0xFFFFFFFFFFFFull; }

// Whether the reader has an archive open.
bool ArchiveIsOpen(const ArchiveReader* reader);

// The five sources in order. A source 1 or 2 archive that cannot be opened
// traces 0x7C021 and is reported with failure class 1; a source 3 or 4
// archive that cannot be opened is reported too. A path the user picked in
// place of the stored one replaces it (the archive path through symbol 524,
// MainArchivePath, PackagePath). Returns the first source's error, 0 when
// all succeeded (1223 when the run was cancelled).
DWORD InstallFileSources(SetupDatabase& db, PtrList<Record>& changed);

// Walks the open archive: 18 (traced 0x7C021, reported) without one; before
// each entry a cancellation ends the walk with 1223; the end of the entries
// (38) ends it with 0; another error traces 0x7C024 "%lu", is reported and
// returned. Support entries are skipped silently, entries without a file
// record traced 0x70036 "%016I64X" and skipped. Every file goes through
// PrepareFileInstall; decisions 2 and 3 extract the entry to "<target>._tm"
// (trace 0x74005; failure 0x7C005 "%s|%lu", InstallState -1, reported) and
// call InstallFromTemp (an error reported). A reported failure that stops
// the run returns its error. Bytes extracted go to the progress.
// An entry naming a file that an earlier entry named, or whose size is not
// the file's ByteSize, traces 0x7C0F1 "%016I64X|%s|%I64u|%I64u" (id, what,
// entry size, file size), fails the file, is reported and ends the walk
// with 13. seen collects the files whose entries were read.
DWORD ExtractArchiveFiles(SetupDatabase& db, PtrList<Record>& changed, std::unordered_set<uint64_t>& seen);

// After the archives were walked (not for a web package): the first
// file that this run installs from them (RequestedAction positive, not
// external, not of a component with its own package, a decision to write it)
// whose entry never came traces 0x7C0F2 "%016I64X|%s" (id, target), fails,
// is reported and gives 2. A forged archive cannot end a run as complete
// with the product's files missing.
DWORD CheckArchiveFilesFound(SetupDatabase& db, const std::unordered_set<uint64_t>& seen);

// The files with FileFlags bit 7, in the database's file list order: before
// each a cancellation returns 1223; PrepareFileInstall; for decisions 2 and
// 3 the source (the source folder, the source paths of the file's folder
// chain, SourceName) is copied to "<target>._tm" (trace 0x7403B; failure
// 0x7C037 "%s|%s|%lu", InstallState -1, reported), its FileAttributes set,
// ByteSize added to the progress, InstallFromTemp (an error reported). A
// reported failure that stops the run returns its error.
DWORD ExtractExternalFiles(SetupDatabase& db, PtrList<Record>& changed);

}  // namespace vel
