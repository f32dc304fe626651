#include "items/pending_deletes.h"

#include <vector>

#include "runtime/handles.h"
#include "runtime/string_compare.h"
#include "variables/symbols.h"

namespace vel {
namespace {

constexpr wchar_t kSessionManager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr wchar_t kPendingValue[] = L"PendingFileRenameOperations";
constexpr wchar_t kNtPrefix[] = L"\\??\\";
constexpr DWORD kFirstReadBytes = 2048;

// The value's data as characters; empty when it is missing, empty or not
// REG_MULTI_SZ.
DWORD ReadPending(HKEY key, std::vector<wchar_t>& data) {
  data.clear();
  std::vector<BYTE> buffer(kFirstReadBytes);
  DWORD type = 0;
  DWORD size = static_cast<DWORD>(buffer.size());
  LSTATUS status = RegQueryValueExW(key, kPendingValue, nullptr, &type, buffer.data(), &size);
  while (status == ERROR_MORE_DATA) {
    buffer.resize(size > buffer.size() ? size : buffer.size() * 2);
    size = static_cast<DWORD>(buffer.size());
    status = RegQueryValueExW(key, kPendingValue, nullptr, &type, buffer.data(), &size);
  }
  if (status != ERROR_SUCCESS || type != REG_MULTI_SZ || size < sizeof(wchar_t)) return 0;
  data.assign(reinterpret_cast<const wchar_t*>(buffer.data()),
              reinterpret_cast<const wchar_t*>(buffer.data()) + size / sizeof(wchar_t));
  return 0;
}

// The string that starts at index: its end (the terminator's index, or the
// data's end when it has none).
size_t StringEnd(const std::vector<wchar_t>& data, size_t index) {
  while (index < data.size() && data[index] != L'\0') ++index;
  return index;
}

// Main thread only, like every item action. Inside a scope the value as last
// read or written stands for the registry until the setup itself hands a
// path to the restart.
int scopeDepth = 0;
bool cacheValid = false;
std::vector<wchar_t> cached;

// Whether the data holds a pending deletion at all, and whether one of those
// could name a path in its short form: a short name that differs from the
// long one always carries a "~", so without one the long path decides alone.
struct DeletionFacts {
  bool any = false;
  bool shortForms = false;
};
DeletionFacts Deletions(const std::vector<wchar_t>& data) {
  DeletionFacts facts;
  size_t at = 0;
  while (at < data.size() && data[at] != L'\0') {
    const size_t sourceEnd = StringEnd(data, at);
    const size_t targetStart = sourceEnd + 1;
    if (targetStart >= data.size() || data[targetStart] == L'\0') {
      facts.any = true;
      if (std::wstring_view(&data[at], sourceEnd - at).find(L'~') != std::wstring_view::npos) facts.shortForms = true;
    }
    at = targetStart < data.size() ? StringEnd(data, targetStart) + 1 : data.size();
  }
  return facts;
}

bool NamesPath(std::wstring_view source, const std::wstring& path, const std::wstring& shortPath) {
  if (source.substr(0, 4) == kNtPrefix) source.remove_prefix(4);
  return EqualIgnoreCase(source, path) || (!shortPath.empty() && EqualIgnoreCase(source, shortPath));
}

}  // namespace

PendingDeletesScope::PendingDeletesScope() {
  if (scopeDepth++ == 0) cacheValid = false;
}

PendingDeletesScope::~PendingDeletesScope() {
  if (--scopeDepth == 0) {
    cacheValid = false;
    cached.clear();
  }
}

void ForgetPendingDeletes() { cacheValid = false; }

DWORD ClearPendingDeletes(SetupDatabase& db, const std::wstring& path) {
  std::vector<wchar_t> read;
  if (!(scopeDepth > 0 && cacheValid)) {
    UniqueKey key;
    LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, key.out());
    if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND) return 0;
    if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
    ReadPending(key.get(), read);
    if (scopeDepth > 0) {
      cached = read;
      cacheValid = true;
    }
  }
  const std::vector<wchar_t>& current = scopeDepth > 0 ? cached : read;
  const DeletionFacts facts = Deletions(current);
  if (!facts.any) return 0;
  // The short form costs a walk of every folder of the path: only when it can matter.
  std::wstring shortPath;
  if (facts.shortForms) {
    wchar_t shortBuffer[MAX_PATH] = {};
    DWORD shortLength = GetShortPathNameW(path.c_str(), shortBuffer, MAX_PATH);
    if (shortLength > 0 && shortLength < MAX_PATH) shortPath = shortBuffer;
  }

  // Most files have no pending deletion: the data is copied only for one that has.
  bool named = false;
  for (size_t at = 0; !named && at < current.size() && current[at] != L'\0';) {
    const size_t sourceEnd = StringEnd(current, at);
    const size_t targetStart = sourceEnd + 1;
    const bool deletion = targetStart >= current.size() || current[targetStart] == L'\0';
    named = deletion && NamesPath(std::wstring_view(&current[at], sourceEnd - at), path, shortPath);
    at = targetStart < current.size() ? StringEnd(current, targetStart) + 1 : current.size();
  }
  if (!named) return 0;
  std::vector<wchar_t> data = current;

  bool removed = false;
  size_t at = 0;
  // An empty source ends the list; whatever follows it stays as it is.
  while (at < data.size() && data[at] != L'\0') {
    const size_t sourceEnd = StringEnd(data, at);
    const size_t targetStart = sourceEnd + 1;
    const size_t targetEnd = StringEnd(data, targetStart < data.size() ? targetStart : data.size());
    const size_t pairEnd = targetEnd < data.size() ? targetEnd + 1 : data.size();
    const bool deletion = targetStart >= data.size() || targetEnd == targetStart;
    if (deletion && NamesPath(std::wstring_view(&data[at], sourceEnd - at), path, shortPath)) {
      data.erase(data.begin() + at, data.begin() + pairEnd);
      removed = true;
      continue;
    }
    at = pairEnd;
  }
  if (!removed) return 0;

  UniqueKey writable;
  LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, writable.out());
  if (status == ERROR_SUCCESS) {
    const DWORD bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    status = bytes <= sizeof(wchar_t)
                 ? RegDeleteValueW(writable.get(), kPendingValue)
                 : RegSetValueExW(writable.get(), kPendingValue, 0, REG_MULTI_SZ,
                                  reinterpret_cast<const BYTE*>(data.data()), bytes);
  }
  if (status != ERROR_SUCCESS) {
    SetSymbolInteger(db, kSymbolPendingFileDelete, 1);
    cacheValid = false;
  } else if (scopeDepth > 0) {
    cached = std::move(data);
  }
  return static_cast<DWORD>(status);
}

}  // namespace vel
