// The side-by-side store written by hand, for systems before 6.0 whose
// cache interface does not install into it: the assembly's files go into its
// folder below WinSxS, the manifest and catalog into the manifests folder,
// and its entry under the store's Installations key records them with this
// product's reference. Unpublishing takes the reference out and removes the
// entry and the files once no reference is left.
#include <iterator>
#include <string>
#include <vector>

#include "containers/record_types.h"
#include "engine/component_records.h"
#include "items/assembly_publish.h"
#include "items/folder_track.h"
#include "items/tracked_paths.h"
#include "runtime/handles.h"
#include "variables/symbols.h"

namespace vel {
namespace {

// Returned when the record lacks the key that names its store entry or, for a policy, its folder;
// the next one when a store folder's symbol expands to nothing.
constexpr HRESULT kBadStoreKey = static_cast<HRESULT>(0x80131044);
constexpr HRESULT kNoStoreFolder = static_cast<HRESULT>(0x80131468);
constexpr wchar_t kInstallations[] = LR"(Software\Microsoft\Windows\CurrentVersion\SideBySide\Installations)";
constexpr uint32_t kSymbolWinSxS = 113;
constexpr uint32_t kSymbolManifests = 117;
constexpr uint32_t kSymbolPolicies = 118;

// Adds a backslash only where one is missing, so "C:\A" and "C:\A\" give the same path. An empty
// folder returns the name alone.
std::wstring Joined(std::wstring folder, const std::wstring& name) {
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder + name;
}

std::wstring NameOf(const std::wstring& path) {
  size_t cut = path.find_last_of(L'\\');
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// Windows can only give the short form of a path that exists, so call this after the file or
// folder is in place. A result of MAX_PATH or more is the size needed, not a length, and gives an
// empty string like a failure.
std::wstring ShortName(const std::wstring& path) {
  wchar_t buffer[MAX_PATH] = {};
  DWORD length = GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
  return length && length < MAX_PATH ? NameOf(buffer) : std::wstring();
}

// Asks only for the size. A value with no data counts as absent, but an empty text written by
// SetText has its 2-byte terminator and counts as present.
bool ValuePresent(HKEY key, const wchar_t* name) {
  DWORD size = 0;
  return RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS && size > 0;
}

// The size is in bytes and includes the terminator: "abc" takes (3 + 1) * 2 = 8. A null name
// writes the key's default value.
void SetText(HKEY key, const wchar_t* name, const std::wstring& text) {
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}
void SetTextIfAbsent(HKEY key, const wchar_t* name, const std::wstring& text) {
  if (!ValuePresent(key, name)) SetText(key, name, text);
}
void SetBinary(HKEY key, const wchar_t* name, const std::vector<uint8_t>& bytes) {
  RegSetValueExW(key, name, 0, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
}

// Copies a file record's file into the store (an existing copy counts as
// done); on success the record's TargetPath becomes the store path and
// previous receives the old one.
DWORD CopyIntoStore(Record& file, const std::wstring& destination, std::wstring* previous) {
  std::wstring source = Get(file, rec::file::TargetPath);
  // TRUE forbids overwriting, so a file already in the store, perhaps shared with another product,
  // is left as it is. The record is still pointed at it.
  if (!CopyFileW(source.c_str(), destination.c_str(), TRUE) && GetLastError() != ERROR_FILE_EXISTS)
    return GetLastError();
  if (previous) *previous = source;
  Set(file, rec::file::TargetPath, destination);
  return 0;
}

// Opens the key if it already exists, and always works in the 64-bit registry view. The Windows
// error goes to the caller, since the returned handle can only say that it failed.
UniqueKey CreateKey(HKEY parent, const std::wstring& path, DWORD* error) {
  HKEY key = nullptr;
  LONG status = RegCreateKeyExW(parent, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key,
                                nullptr);
  *error = static_cast<DWORD>(status);
  return UniqueKey(status == ERROR_SUCCESS ? key : nullptr);
}

// A failed query counts as not empty, so a key whose contents are unknown is kept.
bool KeyEmpty(HKEY key) {
  DWORD subkeys = 0, values = 0;
  return RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                          nullptr, nullptr) == ERROR_SUCCESS &&
         subkeys == 0 && values == 0;
}

// Installing and uninstalling must build the same name, or the reference would never be found
// again: identifier "App" gives "U_App".
std::wstring ReferenceName(const FUSION_INSTALL_REFERENCE& reference) {
  return L"U_" + std::wstring(reference.szIdentifier ? reference.szIdentifier : L"");
}

// The catalog and the other files (steps 6 and 7 of a publication).
DWORD CopyCatalogAndFiles(SetupDatabase& db, Record& assembly, HKEY store, const std::wstring& folder,
                          const std::wstring& manifestFolder, bool policy) {
  const std::wstring& storeKey = Get(assembly, rec::asm9::StoreKey);
  if (Record* catalog = FindRecord(db, Get(assembly, rec::asm9::CatalogRef), rec::file::kTag)) {
    std::wstring target = policy ? Joined(folder, NameOf(Get(*catalog, rec::file::TargetPath)))
                                 : Joined(manifestFolder, storeKey + L".cat");
    // A catalog that can't be copied does not fail the publication; the entry then simply lacks
    // the two catalog values.
    if (!CopyIntoStore(*catalog, target, nullptr)) {
      DWORD one = 1;
      RegSetValueExW(store, L"Catalog", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
      SetTextIfAbsent(store, L"ShortCatalogName", ShortName(target));
    }
  }
  const std::vector<uint64_t>& files = Get(assembly, rec::asm9::AssemblyFiles);
  for (size_t i = 0; i < files.size(); ++i) {
    Record* file = FindRecord(db, files[i], rec::file::kTag);
    if (!file) continue;
    DWORD error = 0;
    // The subkey is named by the position in the record's list, so an id without a file record
    // leaves a gap: with the second of three missing, the keys are Files\0 and Files\2. The file
    // is copied even when its key can't be created, but a failed copy ends the publication.
    UniqueKey entry = CreateKey(store, L"Files\\" + std::to_wstring(i), &error);
    std::wstring name = NameOf(Get(*file, rec::file::TargetPath));
    if (DWORD copy = CopyIntoStore(*file, Joined(folder, name), nullptr)) return copy;
    if (!entry) continue;
    SetBinary(entry.get(), L"SHA1", Get(*file, rec::file::Digest));
    SetText(entry.get(), nullptr, name);
  }
  return 0;
}

}  // namespace

HRESULT InstallLegacySxs(SetupDatabase& db, Record& assembly, const FUSION_INSTALL_REFERENCE& reference) {
  const std::wstring& storeKey = Get(assembly, rec::asm9::StoreKey);
  const std::wstring& policyKey = Get(assembly, rec::asm9::PolicyKey);
  const bool policy = (Get(assembly, rec::cmp9::ComponentFlags) & kAssemblyPolicy) != 0;
  // A policy needs both keys: its folder is named by PolicyKey, its registry entry by StoreKey.
  if (storeKey.empty() || (policy && policyKey.empty())) return kBadStoreKey;
  std::wstring base = ExpandedSymbol(db, policy ? kSymbolPolicies : kSymbolWinSxS);
  std::wstring manifestFolder = ExpandedSymbol(db, kSymbolManifests);
  // Only ordinary assemblies need the manifests folder, because a policy's manifest and catalog go
  // into the policy's own folder.
  if (base.empty() || (!policy && manifestFolder.empty())) return kNoStoreFolder;
  std::wstring folder = Joined(base, policy ? policyKey : storeKey);
  if (DWORD error = TrackFolderPath(db, folder, 0); error && error != ERROR_ALREADY_EXISTS) return HRESULT_FROM_WIN32(error);
  // Set before any key or file is written, so that a rollback also unpublishes an installation
  // that stopped halfway.
  ComponentLinks(assembly).InstalledByRun = 1;

  DWORD error = 0;
  UniqueKey store = CreateKey(HKEY_LOCAL_MACHINE, std::wstring(kInstallations) + L"\\" + storeKey, &error);
  if (!store) return HRESULT_FROM_WIN32(error);
  Record* manifest = FindRecord(db, Get(assembly, rec::asm9::ManifestRef), rec::file::kTag);
  if (!manifest) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  if (!policy) TrackFolderPath(db, manifestFolder, 0);
  std::wstring manifestPath = policy ? Joined(folder, NameOf(Get(*manifest, rec::file::TargetPath)))
                                     : Joined(manifestFolder, storeKey + L".manifest");
  std::wstring codebase;
  // Hands back the manifest's original path for the Codebase value below, since the record's
  // TargetPath now names the store copy.
  if (DWORD copy = CopyIntoStore(*manifest, manifestPath, &codebase)) return HRESULT_FROM_WIN32(copy);
  SetBinary(store.get(), L"ManifestSHA1Hash", Get(*manifest, rec::file::Digest));

  // Values already present stay, so a further product adding its reference doesn't replace what
  // the first one recorded. The manifest hash above is written every time.
  SetTextIfAbsent(store.get(), L"Codebase", codebase);
  SetTextIfAbsent(store.get(), L"Identity", Get(assembly, rec::asm9::AssemblyIdentity));
  if (!ValuePresent(store.get(), L"PublicKeyToken")) {
    uint64_t token = Get(assembly, rec::asm9::KeyToken);
    std::vector<uint8_t> bytes(8);
    // Stores the token with its highest byte first: 0x0102030405060708 is shifted by 56 for byte
    // 0, giving 01, and by 0 for byte 7, giving 08.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(token >> (56 - 8 * i));
    SetBinary(store.get(), L"PublicKeyToken", bytes);
  }
  SetTextIfAbsent(store.get(), L"ShortManifestName", ShortName(manifestPath));
  SetTextIfAbsent(store.get(), L"ShortName", ShortName(folder));

  // The same name marks this product twice, as a value under References and as a subkey under
  // Codebases. Uninstalling takes out both.
  std::wstring referenceName = ReferenceName(reference);
  if (UniqueKey references = CreateKey(store.get(), L"References", &error))
    SetText(references.get(), referenceName.c_str(), reference.szNonCannonicalData ? reference.szNonCannonicalData : L"");
  if (UniqueKey codebases = CreateKey(store.get(), L"Codebases\\" + referenceName, &error))
    SetText(codebases.get(), L"URL", manifestPath);
  return HRESULT_FROM_WIN32(CopyCatalogAndFiles(db, assembly, store.get(), folder, manifestFolder, policy));
}

namespace {

// Deletes the value (or subkey) from the child key and the child once empty;
// true when the child is gone or was never there.
bool RemoveFromChild(HKEY store, const wchar_t* child, const std::wstring& name, bool subkey) {
  HKEY raw = nullptr;
  if (RegOpenKeyExW(store, child, 0, KEY_ALL_ACCESS, &raw) != ERROR_SUCCESS) return true;
  UniqueKey key(raw);
  // Codebases holds a subkey for each reference, while References holds plain values.
  if (subkey) RegDeleteTreeW(key.get(), name.c_str());
  else RegDeleteValueW(key.get(), name.c_str());
  if (!KeyEmpty(key.get())) return false;
  // Closed before the deletion, because a deleted key lingers until its last handle is closed.
  key.reset();
  RegDeleteKeyW(store, child);
  return true;
}

// Works on a copy of the id list so that the catalog and manifest can be appended. Ids without a
// file record are skipped.
void DeleteStoreFiles(SetupDatabase& db, Record& assembly) {
  std::vector<uint64_t> ids = Get(assembly, rec::asm9::AssemblyFiles);
  ids.push_back(Get(assembly, rec::asm9::CatalogRef));
  ids.push_back(Get(assembly, rec::asm9::ManifestRef));
  for (uint64_t id : ids)
    if (Record* file = FindRecord(db, id, rec::file::kTag))
      DeleteMatchingFiles(db, Get(*file, rec::file::TargetPath), id, nullptr, 0);
}

}  // namespace

HRESULT UninstallLegacySxs(SetupDatabase& db, Record& assembly, const FUSION_INSTALL_REFERENCE& reference,
                           ULONG& disposition) {
  const std::wstring& storeKey = Get(assembly, rec::asm9::StoreKey);
  disposition = kDispositionAlreadyUninstalled;
  if (storeKey.empty()) return kBadStoreKey;
  HKEY raw = nullptr;
  std::wstring path = std::wstring(kInstallations) + L"\\" + storeKey;
  LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &raw);
  if (status != ERROR_SUCCESS) {
    // A missing entry means there is nothing to uninstall; any other error leaves the assembly
    // counted as in use. The error is returned in both cases.
    disposition = status == ERROR_PATH_NOT_FOUND || status == ERROR_FILE_NOT_FOUND ? kDispositionAlreadyUninstalled
                                                                                   : kDispositionStillInUse;
    return HRESULT_FROM_WIN32(static_cast<DWORD>(status));
  }
  UniqueKey store(raw);
  std::wstring name = ReferenceName(reference);
  // Both removals are stored first, because joining the calls with && would skip Codebases
  // whenever another product's reference remains.
  bool noReferences = RemoveFromChild(store.get(), L"References", name, false);
  bool noCodebases = RemoveFromChild(store.get(), L"Codebases", name, true);
  if (noReferences && noCodebases) {
    RegDeleteTreeW(store.get(), L"Files");
    // This list must cover every value that installing writes to the entry. One left out would
    // keep the key from becoming empty, and the assembly would stay in use for good.
    for (const wchar_t* value : {L"Catalog", L"Codebase", L"Identity", L"ManifestSHA1Hash", L"PublicKeyToken",
                                 L"ShortCatalogName", L"ShortManifestName", L"ShortName"})
      RegDeleteValueW(store.get(), value);
  }
  // Anything left, such as another product's reference, keeps the entry and the files. This is a
  // success, and the disposition tells the caller that the assembly stayed.
  if (!KeyEmpty(store.get())) {
    disposition = kDispositionStillInUse;
    return S_OK;
  }
  store.reset();
  HKEY installations = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstallations, 0, KEY_ALL_ACCESS, &installations) == ERROR_SUCCESS) {
    UniqueKey owner(installations);
    // RegDeleteKeyW refuses a key that has subkeys, so the children had to go first.
    RegDeleteKeyW(owner.get(), storeKey.c_str());
  }
  // Reached only once the entry was found empty, so files that another reference still needs are
  // not deleted.
  DeleteStoreFiles(db, assembly);
  disposition = kDispositionUninstalled;
  return S_OK;
}

}  // namespace vel
