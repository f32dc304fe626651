#pragma once
// The setup's callbacks for the archive reader: the password (from /p, then
// asked for), the next volume ("Disk%04u.vez" beside the previous one, or a
// file the user picks) and the progress of the integrity check.
//
// The password dialog and the progress window belong to the user interface;
// they reach these callbacks through ArchivePrompts(). A hook that is not set
// leaves its part out: no password dialog answers "cancelled", no progress
// window means the check runs without one.
#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

#include "containers/archive_reader.h"

namespace vel {

inline constexpr size_t kPasswordCells = 64;  // 63 ANSI characters and the terminator
// What the password callback gives the reader when it has no key: the user
// refused (86), or nobody can be asked (6002).
inline constexpr DWORD kPasswordRefused = ERROR_INVALID_PASSWORD;
inline constexpr DWORD kPasswordUnavailable = ERROR_FILE_ENCRYPTED;

struct ArchivePromptHooks {
  // The built-in password dialog (dialog resource 3), titled with the product
  // name: the prompt for the first attempt or the retry prompt from attempt 1
  // on, masked when asked. True for OK with the entry (ANSI, NUL-terminated)
  // in password; false for Cancel.
  bool (*passwordDialog)(uint32_t attempt, bool masked, std::array<char, kPasswordCells>& password) = nullptr;
  // OpenProgressWindow of the progress display (string 481 as text) and its
  // CloseProgressWindow.
  HWND (*openProgressWindow)(HWND owner, const wchar_t* text) = nullptr;
  void (*closeProgressWindow)(HWND window) = nullptr;
};

// The process-wide hooks; the user interface sets them.
ArchivePromptHooks& ArchivePrompts();

// The setup's data for its reader (the reader's callbackContext).
struct SetupArchiveContext {
  HWND progressWindow = nullptr;  // the integrity check's progress window
};

// Attempt 0 takes the /p password when there is one and it fits. Otherwise,
// under quiet level 2 or more, no password can be obtained (6002); else the
// dialog asks: Cancel, an empty entry or one longer than the key gives 86; an
// entry is handed out and kept (scrambled) for the rest of the run.
DWORD PasswordCallback(ArchiveReader& reader, uint32_t attempt, uint8_t* key, uint32_t& keyLength);

// previousError 1223: give up. Another error: give up under a non-zero quiet
// level, else message 480 (OK / Cancel) and the package file dialog from the
// failed path. Error 0: volume 0 is the reader's archive path (or a file the
// user picks when it has none); a later volume n is "Disk%04u.vez" with n + 1
// in the folder of the reader's archive path. Traces 0x7C022 for the errors,
// 0x7C021 when no package was picked, 0x72058 "%s|%u" for the path handed out.
bool VolumeCallback(ArchiveReader& reader, uint32_t volume, DWORD previousError, wchar_t* path, wchar_t* pathLast);

// Event 1 opens the progress window (when none is open) and sends it the
// total; event 2 adds the count, lets messages run and answers 1223 when the
// window's Cancel was pressed; event 3 closes it. 0 otherwise.
DWORD CheckProgressCallback(ArchiveReader& reader, uint32_t operation, uint64_t value);

// Closes the check's progress window if one is open.
void CloseCheckProgress(ArchiveReader& reader);

// Installs the three callbacks and the context in the reader.
void InstallArchiveCallbacks(ArchiveReader& reader, SetupArchiveContext& context);

// The file-open dialog for a setup package: title string 286, filter string
// 287, starting at start (may be empty). True with the chosen file in path.
bool ChoosePackageFile(const wchar_t* start, wchar_t* path, wchar_t* pathLast);

// The path of volume n: volume 0 is base itself; volume n > 0 is
// "Disk%04u.vez" with n + 1 in the folder of base.
std::wstring VolumePathFor(const std::wstring& base, uint32_t volume);

}  // namespace vel
