#include "builder/pe_resources.h"

#include <imagehlp.h>

#include <algorithm>
#include <set>

#include "containers/archive_file_view.h"
#include "containers/archive_layout.h"
#include "containers/archive_stub.h"

#include <cstring>

namespace vel::builder {
namespace {

constexpr uint16_t kContainerType = 15;

struct ExistingResources {
  std::vector<LANGID> container, version, group;
  std::set<uint16_t> iconIds;          // every RT_ICON id of the executable
  std::set<uint16_t> groupIconIds;     // the RT_ICON ids that group icon 1 names
};

BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR context) {
  reinterpret_cast<std::vector<LANGID>*>(context)->push_back(language);
  return TRUE;
}

BOOL CALLBACK CollectIconId(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR context) {
  if (IS_INTRESOURCE(name)) reinterpret_cast<std::set<uint16_t>*>(context)->insert(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(name)));
  return TRUE;
}

DWORD ReadExisting(const std::wstring& path, ExistingResources& out) {
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) return GetLastError();
  EnumResourceLanguagesW(module, MAKEINTRESOURCEW(kContainerType), MAKEINTRESOURCEW(1), CollectLanguage,
                         reinterpret_cast<LONG_PTR>(&out.container));
  EnumResourceLanguagesW(module, MAKEINTRESOURCEW(16), MAKEINTRESOURCEW(1), CollectLanguage,
                         reinterpret_cast<LONG_PTR>(&out.version));
  EnumResourceLanguagesW(module, MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(1), CollectLanguage,
                         reinterpret_cast<LONG_PTR>(&out.group));
  EnumResourceNamesW(module, MAKEINTRESOURCEW(3), CollectIconId, reinterpret_cast<LONG_PTR>(&out.iconIds));
  for (LANGID language : out.group) {
    HRSRC found = FindResourceExW(module, MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(1), language);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const uint8_t* data = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    DWORD size = found ? SizeofResource(module, found) : 0;
    if (!data || size < 6) continue;
    size_t count = static_cast<size_t>(data[4] | data[5] << 8);
    for (size_t i = 0; i < count && 6 + i * 14 + 14 <= size; ++i) {
      const uint8_t* e = data + 6 + i * 14;
      out.groupIconIds.insert(static_cast<uint16_t>(e[12] | e[13] << 8));
    }
  }
  FreeLibrary(module);
  return 0;
}

// The PE checksum of the image with its new resources; the locator saves it
// when the archive is appended, so the cached setup program gets it back.
DWORD SetPeChecksum(const std::wstring& path) {
  DWORD headerSum = 0, checkSum = 0;
  if (MapFileAndCheckSumW(path.c_str(), &headerSum, &checkSum) != CHECKSUM_SUCCESS) return ERROR_BAD_EXE_FORMAT;
  FileView view;
  if (DWORD error = MapFileStart(path.c_str(), true, kLocateWindow, view)) return error;
  PeSavedFields fields;
  if (DWORD error = FindPeSavedFields(view.data, view.size, fields)) return error;
  std::memcpy(view.data + fields.checkSum, &checkSum, sizeof(checkSum));
  return 0;
}

}  // namespace

DWORD ApplyStubResources(const std::wstring& exePath, const StubResources& r, std::wstring& problem) {
  ExistingResources existing;
  if (DWORD error = ReadExisting(exePath, existing)) {
    problem = L"cannot read the resources of the runtime executable";
    return error;
  }
  HANDLE update = BeginUpdateResourceW(exePath.c_str(), FALSE);
  if (!update) {
    problem = L"cannot open the runtime executable for resource updates";
    return GetLastError();
  }
  bool ok = true;
  auto change = [&](WORD type, WORD id, LANGID language, const void* data, size_t size) {
    if (ok && !UpdateResourceW(update, MAKEINTRESOURCEW(type), MAKEINTRESOURCEW(id), language,
                               const_cast<void*>(data), static_cast<DWORD>(size)))
      ok = false;
  };
  for (LANGID l : existing.container) change(kContainerType, 1, l, nullptr, 0);
  for (LANGID l : existing.version) change(16, 1, l, nullptr, 0);
  change(kContainerType, 1, LANG_NEUTRAL, r.container.data(), r.container.size());
  change(16, 1, r.versionLanguage, r.version.data(), r.version.size());
  // RT_ICON ids in use: every one of the executable's, except group 1's when it is replaced.
  std::set<uint16_t> taken = existing.iconIds;
  if (!r.icons.empty())
    for (uint16_t id : existing.groupIconIds) taken.erase(id);
  auto addGroup = [&](uint16_t groupId, const std::vector<IconImage>& images) {
    std::vector<uint16_t> ids;
    for (uint16_t next = 1; ids.size() < images.size() && next != 0; ++next)
      if (taken.insert(next).second) ids.push_back(next);
    if (ids.size() < images.size()) {
      ok = false;
      return;
    }
    for (size_t i = 0; i < images.size(); ++i) change(3, ids[i], LANG_NEUTRAL, images[i].data.data(), images[i].data.size());
    std::vector<uint8_t> group = BuildIconGroup(images, ids);
    change(14, groupId, LANG_NEUTRAL, group.data(), group.size());
  };
  if (!r.icons.empty()) {
    for (LANGID l : existing.group) {
      change(14, 1, l, nullptr, 0);
      for (uint16_t id : existing.groupIconIds) change(3, id, l, nullptr, 0);
    }
    addGroup(1, r.icons);
  }
  for (const auto& [groupId, images] : r.iconGroups) addGroup(groupId, images);
  DWORD error = ok ? 0 : GetLastError();
  if (!EndUpdateResourceW(update, ok ? FALSE : TRUE) && ok) error = GetLastError();
  if (error) {
    problem = L"cannot write the resources of the setup program";
    return error ? error : ERROR_WRITE_FAULT;
  }
  if ((error = SetPeChecksum(exePath)) != 0) {
    problem = L"cannot set the checksum of the setup program";
    return error;
  }
  return 0;
}

}  // namespace vel::builder
