/*
 * Answers an archive reader's requests for a password, for the path of a volume and for progress
 * display during verification. InstallArchiveCallbacks attaches the three callbacks and a context
 * that keeps the progress window between calls. The password dialog and the progress window come
 * from the hooks behind ArchivePrompts, which may be unset. The quiet level decides whether the
 * user may be asked, and a typed password is stored scrambled in the setup state for later
 * requests.
 */
#include "setup/archive_callbacks.h"

#include <commdlg.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "containers/builtin_strings.h"
#include "containers/resource_strings.h"
#include "containers/volume_verify.h"
#include "runtime/format.h"
#include "runtime/path_parts.h"
#include "runtime/random.h"
#include "runtime/system_error_text.h"
#include "runtime/trace_log.h"
#include "setup/modeless_dialogs.h"
#include "setup/pump_messages.h"
#include "setup/run_state.h"
#include "setup/setup_message.h"
#include "setup/setup_state.h"

namespace vel {
namespace {

ArchivePromptHooks g_prompts;

constexpr UINT kProgressQueryCancelled = 0x83EA;
constexpr UINT kProgressSetTotal = 0x83EB;
constexpr UINT kProgressAddDone = 0x83EC;

// The cast relies on InstallArchiveCallbacks having stored a SetupArchiveContext there.
SetupArchiveContext* ContextOf(ArchiveReader& reader) {
  return static_cast<SetupArchiveContext*>(reader.callbackContext);
}

// Copies a NUL-terminated path into (first, last), truncating.
void CopyPath(const std::wstring& path, wchar_t* first, wchar_t* last) {
  // The cell at last is reserved for the terminator: a buffer of 260 cells holds 259 characters.
  size_t room = static_cast<size_t>(last - first);
  size_t n = std::min(path.size(), room);
  std::wmemcpy(first, path.data(), n);
  first[n] = L'\0';
}

// The password in PasswordBuffer, unscrambled into copy; its length.
size_t UnscrambledPassword(const SetupState& state, std::array<uint8_t, kPasswordCells>& copy) {
  // Working on a copy leaves the state's buffer scrambled; the caller has to wipe the copy.
  copy = state.PasswordBuffer;
  UnscrambleBuffer(copy.data(), copy.size());
  copy.back() = 0;
  return strnlen(reinterpret_cast<const char*>(copy.data()), copy.size());
}

}  // namespace

ArchivePromptHooks& ArchivePrompts() { return g_prompts; }

// keyLength comes in as the room at key and goes out as the password's length. Attempt 0 tries the
// stored password first; later attempts go straight to asking.
DWORD PasswordCallback(ArchiveReader& reader, uint32_t attempt, uint8_t* key, uint32_t& keyLength) {
  SetupState* state = CurrentSetup();
  if (!state || !key) return kPasswordRefused;
  const uint32_t room = keyLength;
  if (attempt == 0) {
    std::array<uint8_t, kPasswordCells> copy;
    size_t length = UnscrambledPassword(*state, copy);
    // A stored password that is too long is not cut; like an empty one, it leads on to the dialog.
    bool usable = length != 0 && length <= room;
    if (usable) {
      std::memcpy(key, copy.data(), length);
      keyLength = static_cast<uint32_t>(length);
    }
    // The plain copy is wiped before the return, whether or not it was used.
    SecureZeroMemory(copy.data(), copy.size());
    if (usable) return 0;
  }
  // Nobody can be asked when the run is silent: the archive stays closed.
  if (CurrentQuietLevel() >= 2) return kPasswordUnavailable;
  if (!g_prompts.passwordDialog) return kPasswordRefused;

  std::array<char, kPasswordCells> typed{};
  bool ok = g_prompts.passwordDialog(attempt, ArchivePasswordMasked(reader), typed);
  typed.back() = '\0';
  // A cancelled dialog counts as an empty password, so the result stays kPasswordRefused and the
  // stored one is untouched.
  size_t length = ok ? strnlen(typed.data(), typed.size()) : 0;
  DWORD result = kPasswordRefused;
  if (length != 0 && length <= room) {
    std::memcpy(key, typed.data(), length);
    keyLength = static_cast<uint32_t>(length);
    // Later volumes and archives of the run take it from here.
    state->PasswordBuffer.fill(0);
    std::memcpy(state->PasswordBuffer.data(), typed.data(), length);
    // The whole buffer is scrambled, zero padding included, because UnscrambledPassword reverses
    // all of its cells.
    ScrambleBuffer(state->PasswordBuffer.data(), state->PasswordBuffer.size());
    result = 0;
  }
  SecureZeroMemory(typed.data(), typed.size());
  return result;
}

// Volumes count from 0 but file names from 1: volume 1 is "Disk0002.vez" in the folder of base.
std::wstring VolumePathFor(const std::wstring& base, uint32_t volume) {
  if (volume == 0) return base;
  std::wstring folder = base;
  CutToParent(folder);
  return JoinPath(folder, FormatText(L"Disk%04u.vez", volume + 1));
}

bool ChoosePackageFile(const wchar_t* start, wchar_t* path, wchar_t* pathLast) {
  std::wstring title = LoadRunString(kStringSelectPackage);
  std::wstring filter = LoadRunString(kStringPackageFilter);
  // The dialog expects NUL between filter entries, which the loaded string writes as "|".
  std::replace(filter.begin(), filter.end(), L'|', L'\0');
  filter.push_back(L'\0');  // the list ends with an empty entry

  std::wstring chosen(start ? start : L"");
  // The dialog writes its result over the start path, so the buffer is enlarged to hold longer
  // choices.
  chosen.resize(std::max<size_t>(chosen.size() + 1, kVolumePathCells), L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = OwnerWindow(nullptr);
  dialog.lpstrFilter = filter.c_str();
  dialog.lpstrFile = chosen.data();
  dialog.nMaxFile = static_cast<DWORD>(chosen.size());
  dialog.lpstrTitle = title.c_str();
  dialog.Flags = OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_DONTADDTORECENT;
  if (!GetOpenFileNameW(&dialog)) return false;
  // c_str() makes the copy end at the first NUL; chosen itself still has the full buffer's length.
  CopyPath(chosen.c_str(), path, pathLast);
  return true;
}

// path works both ways: after a failed open it holds the path that failed, and on true the one to
// try next. Without an error the path is derived from the volume number; with one, the user may
// pick another file.
bool VolumeCallback(ArchiveReader& reader, uint32_t volume, DWORD previousError, wchar_t* path, wchar_t* pathLast) {
  if (!path || pathLast <= path) return false;
  if (previousError == ERROR_CANCELLED) {
    TraceFormat(kTraceArchiveOpenFailed, path, static_cast<unsigned>(previousError));
    return false;
  }
  if (previousError != 0) {
    TraceFormat(kTraceArchiveOpenFailed, path, static_cast<unsigned>(previousError));
    if (CurrentQuietLevel() != 0) return false;
    // ChoosePackageFile overwrites path, so the failed name is kept apart for the message and as
    // the dialog's start.
    std::wstring failed(path);
    int answer = ShowSetupMessage(kStringFileOpenError, MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2, IDCANCEL,
                                  failed.c_str(), static_cast<unsigned>(previousError), SystemErrorText(previousError));
    if (answer != IDOK || !ChoosePackageFile(failed.c_str(), path, pathLast)) return false;
  } else {
    std::wstring base = reader.archivePath;
    if (base.empty()) {
      std::vector<wchar_t> picked(kVolumePathCells, L'\0');
      if (CurrentQuietLevel() != 0 || !ChoosePackageFile(L"", picked.data(), picked.data() + picked.size() - 1)) {
        TraceArgs(kTraceArchiveUnavailable);
        return false;
      }
      // The picked file serves as the first volume, and the folder for higher volumes is taken
      // from it.
      base = picked.data();
    }
    CopyPath(VolumePathFor(base, volume), path, pathLast);
  }
  TraceFormat(kTraceNextDisk, path, static_cast<unsigned>(volume));
  return true;
}

DWORD CheckProgressCallback(ArchiveReader& reader, uint32_t operation, uint64_t value) {
  SetupArchiveContext* context = ContextOf(reader);
  if (!context) return 0;
  // As a reference, this sees changes that CloseCheckProgress makes to the context while messages
  // are pumped.
  HWND& window = context->progressWindow;
  if (window && !IsWindow(window)) window = nullptr;
  switch (operation) {
    case kVerifyStart:
      if (!window && g_prompts.openProgressWindow)
        window = g_prompts.openProgressWindow(OwnerWindow(nullptr), LoadRunString(kStringVerifyingArchive).c_str());
      // SendMessageW returns only after the window has handled the message, so the address of a
      // parameter is valid throughout. It also carries all 64 bits where LPARAM has 32.
      if (window) SendMessageW(window, kProgressSetTotal, 0, reinterpret_cast<LPARAM>(&value));
      return 0;
    case kVerifyProgress:
      if (!window) return 0;
      SendMessageW(window, kProgressAddDone, 0, reinterpret_cast<LPARAM>(&value));
      PumpMessages();
      // Pumping messages can destroy the window, so it is tested again before the query.
      if (window && IsWindow(window) && SendMessageW(window, kProgressQueryCancelled, 0, 0) == 1) return ERROR_CANCELLED;
      return 0;
    case kVerifyEnd:
      CloseCheckProgress(reader);
      return 0;
    default:
      return 0;
  }
}

void CloseCheckProgress(ArchiveReader& reader) {
  SetupArchiveContext* context = ContextOf(reader);
  if (!context || !context->progressWindow) return;
  HWND window = context->progressWindow;
  // Cleared before the window is closed, so a nested call during closing finds nothing left to
  // close.
  context->progressWindow = nullptr;
  if (!IsWindow(window)) return;
  if (g_prompts.closeProgressWindow)
    g_prompts.closeProgressWindow(window);
  else
    DestroyWindow(window);
}

// Only the address of context is stored, so it must outlive the reader's use of these callbacks.
void InstallArchiveCallbacks(ArchiveReader& reader, SetupArchiveContext& context) {
  reader.passwordProvider = PasswordCallback;
  reader.volumeProvider = VolumeCallback;
  reader.verifyProgress = CheckProgressCallback;
  reader.callbackContext = &context;
}

}  // namespace vel
