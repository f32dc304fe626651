#pragma once
// Registry keys as the install items and the rest of the setup open them: a
// registry path (root name, backslash, subkey; see variables/registry_text.h
// for the root names), a requested view that picks the 64-bit or the 32-bit
// view, and the view that was actually used (4 for the 64-bit view, 5 for the
// 32-bit one). Keys asked for with write access are refused with 5 when
// Windows File Protection guards them.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/handles.h"
#include "runtime/text_view.h"

namespace vel {

// Requested views. 0: 64-bit first, the 32-bit one when the key (or the
// probed value) is only there; 1: the view that holds the probed value,
// creating in the 32-bit view; 2 and 4: 64-bit only; 3: as 0, creating in the
// 32-bit view when the 64-bit one fails; 5: 32-bit only.
enum RegistryView : int32_t {
  kRegViewAuto = 0,
  kRegViewPrefer32 = 1,
  kRegView64 = 2,
  kRegViewAutoCreateEither = 3,
  kRegViewOnly64 = 4,
  kRegViewOnly32 = 5,
};
// The reported views.
inline constexpr int32_t kReportedView64 = 4;
inline constexpr int32_t kReportedView32 = 5;

// KEY_WOW64_64KEY or KEY_WOW64_32KEY of a reported view (0 for any other).
REGSAM ViewBits(int32_t reportedView);

// The predefined key and the subkey (empty for a root name alone); 3 for an
// unknown root. HKEY_ALL_USERS follows the per-user mapping of the run.
DWORD ParseRegistryPath(TextView path, HKEY* root, std::wstring* subkey);

// Opens the key of path in the requested view. probe names a value whose
// presence decides between the views (empty: any key qualifies). An empty
// subkey opens the root itself (as a handle of its own) and leaves
// reportedView unchanged. reportedView may be null.
DWORD OpenRegKey(TextView path, TextView probe, int32_t view, REGSAM access, UniqueKey& key, int32_t* reportedView);

// As OpenRegKey, creating the key (non-volatile, no class) where the view
// says so. disposition receives REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY
// (may be null).
DWORD CreateRegKey(TextView path, TextView probe, int32_t view, REGSAM access, UniqueKey& key, DWORD* disposition,
                   int32_t* reportedView);

// Deletes the open key when it has neither values nor subkeys (the key is
// closed either way); with walkUp its parents in turn while they are empty.
// path and reportedView name the key. True when at least the key was deleted.
bool DeleteKeyIfEmpty(UniqueKey& key, TextView path, int32_t reportedView, bool walkUp);

// The topmost key of path that does not exist yet in the view (the one a
// creation of path would create first); empty when path exists or when its
// absence cannot be told (an error other than not found).
std::wstring FirstMissingKey(TextView path, int32_t view);

// Undoes a creation: deletes path and then its parents, each only while it is
// empty, up to and including topmost, in the reported view (4 or 5). A key
// that holds anything stops the walk: it is no longer only the run's.
void DeleteCreatedKeys(TextView path, TextView topmost, int32_t reportedView);

// Deletes every subkey of the open key, recursively, in the view; stops at the
// first subkey that cannot be deleted. Returns the error of that one, else 0.
DWORD DeleteAllSubkeys(HKEY key, int32_t reportedView);
// Deletes every value that can be deleted; returns how many stayed.
DWORD DeleteAllValues(HKEY key);

// On: HKEY_CLASSES_ROOT means HKEY_CURRENT_USER\Software\Classes for the
// whole process until switched off again. Returns the error of the switch.
DWORD RedirectClassesRoot(bool on);

// Switches the classes root to the user's classes for the life of the
// object when on is true.
class ClassesRootRedirection {
 public:
  explicit ClassesRootRedirection(bool on) : on_(on) {
    if (on_) RedirectClassesRoot(true);
  }
  ~ClassesRootRedirection() {
    if (on_) RedirectClassesRoot(false);
  }
  ClassesRootRedirection(const ClassesRootRedirection&) = delete;
  ClassesRootRedirection& operator=(const ClassesRootRedirection&) = delete;

 private:
  bool on_;
};

}  // namespace vel
