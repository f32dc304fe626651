/*
 * Adds a font to the system font table and writes its title value in the registry, or takes both
 * away. RegisterFont fills a FontChange with what really changed, and UndoFontChange reverses
 * exactly that. The undo therefore needs the same path, title and direction as the call that
 * filled it.
 */
#include "items/font_registration.h"

#include "items/registry_saved_value.h"
#include "runtime/handles.h"
#include "runtime/path_parts.h"
#include "runtime/trace_log.h"

namespace vel {
namespace {

constexpr wchar_t kFontsKey[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
// AddFontResourceW found no font in the file.
constexpr DWORD kNoFontAdded = ERROR_OUTOFMEMORY;

UniqueKey OpenFontsKey() {
  HKEY key = nullptr;
  const LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFontsKey, 0, KEY_READ | KEY_WRITE, &key);
  if (status != ERROR_SUCCESS) {
    TraceFormat(kTraceFontsKeyFailed, kFontsKey, static_cast<unsigned long>(status));
    return UniqueKey();
  }
  return UniqueKey(key);
}

// The value title as stored; false when there is none (or it is no text).
bool ReadValue(HKEY key, const std::wstring& title, DWORD& type, std::wstring& data) {
  SavedValue saved = SaveValue(key, title.c_str());
  type = saved.type;
  data = std::move(saved.data);
  return saved.present;
}

std::wstring Expanded(DWORD type, const std::wstring& data) {
  if (type != REG_EXPAND_SZ) return data;
  // The measured length includes the terminator: an expansion to C:\Windows\Fonts\a.ttf is 22
  // characters, so 23 are reserved and the string is cut back to 22.
  const DWORD length = ExpandEnvironmentStringsW(data.c_str(), nullptr, 0);
  if (length == 0) return data;
  std::wstring out(length, L'\0');
  ExpandEnvironmentStringsW(data.c_str(), out.data(), length);
  out.resize(length - 1);
  return out;
}

LSTATUS WriteValue(HKEY key, const std::wstring& title, DWORD type, const std::wstring& data) {
  return RestoreValue(key, title.c_str(), SavedValue{true, type, data});
}

// The path is taken by value because CutToParent shortens it.
std::wstring FileNameOf(std::wstring path) {
  std::wstring name;
  CutToParent(path, &name);
  return name;
}

bool SameText(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

DWORD Install(HKEY key, const std::wstring& path, const std::wstring& title, FontChange& change) {
  if (AddFontResourceW(path.c_str()) == 0) return kNoFontAdded;
  change.tableChanged = true;
  // The old value must be read before the write below replaces it, or an undo would have nothing
  // to put back.
  change.hadValue = ReadValue(key, title, change.type, change.data);
  const LSTATUS status = WriteValue(key, title, REG_SZ, path);
  change.valueReplaced = status == ERROR_SUCCESS;
  return static_cast<DWORD>(status);
}

// A value that names another file belongs to another product's font.
DWORD Remove(HKEY key, const std::wstring& path, const std::wstring& title, FontChange& change) {
  change.tableChanged = RemoveFontResourceW(path.c_str()) != 0;
  // The error is fetched at once, before the registry calls can overwrite it. It does not stop the
  // removal: the title value is still examined.
  DWORD error = change.tableChanged ? 0 : GetLastError();
  DWORD type = REG_SZ;
  std::wstring data;
  if (!ReadValue(key, title, type, data)) return error;
  const std::wstring named = Expanded(type, data);
  // The value may hold the full path or just the file name, so for C:\Windows\Fonts\a.ttf a stored
  // a.ttf matches too.
  if (!SameText(named, path) && !SameText(named, FileNameOf(path))) return error;
  const LSTATUS status = RegDeleteValueW(key, title.c_str());
  if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
  // Set only after the deletion succeeded, so an undo never writes back a value that was not
  // removed. The data is kept as stored, with its environment variables unexpanded.
  change.valueReplaced = change.hadValue = true;
  change.type = type;
  change.data = data;
  return error;
}

}  // namespace

bool RegisterFont(const std::wstring& path, const std::wstring& title, bool install, FontChange& change) {
  change = FontChange{};
  UniqueKey key = OpenFontsKey();
  // Nothing has been touched yet, and the change was cleared above, so an undo after this failure
  // does nothing.
  if (!key) return false;
  const DWORD error = install ? Install(key.get(), path, title, change) : Remove(key.get(), path, title, change);
  TraceFormat(install ? kTraceFontAdded : kTraceFontRemoved, path.c_str(), title.c_str(),
              static_cast<unsigned long>(error));
  // A removal that got this far counts as done whatever its error, which is only traced; the
  // change still tells what to undo.
  if (!install) return true;
  // A font added whose value could not be written is taken away again.
  if (error != 0 && change.tableChanged) RemoveFontResourceW(path.c_str());
  // With the font taken away again, the record is cleared so that a later undo does not remove it
  // a second time.
  if (error != 0) change = FontChange{};
  return error == 0;
}

void UndoFontChange(const std::wstring& path, const std::wstring& title, bool installed, const FontChange& change) {
  // The two flags are tested separately because a removal may have changed the font table, the
  // value, both or neither.
  if (change.tableChanged) {
    if (installed)
      RemoveFontResourceW(path.c_str());
    else
      AddFontResourceW(path.c_str());
  }
  if (!change.valueReplaced) return;
  UniqueKey key = OpenFontsKey();
  if (!key) return;
  // After an installation over an existing title the old value returns; without one, the new value
  // is deleted. A removal sets hadValue together with valueReplaced, so its undo takes the first
  // branch.
  if (change.hadValue)
    WriteValue(key.get(), title, change.type, change.data);
  else
    RegDeleteValueW(key.get(), title.c_str());
}

}  // namespace vel
