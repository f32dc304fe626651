/*
 * Fills file facts from the two Windows queries, a folder search and a single path's attributes.
 * Both results pass through FactsOf, so a listed file and a directly queried one are recorded
 * alike. The version fields stay 0 here.
 */
#include <windows.h>

#include "builder/file_facts.h"
#include "runtime/handles.h"

namespace vel::builder {
namespace {

// FactsOf copies the system's attribute bits unchanged, which is right only while these constants
// agree.
static_assert(kFileAttributeReadOnly == FILE_ATTRIBUTE_READONLY && kFileAttributeHidden == FILE_ATTRIBUTE_HIDDEN &&
              kFileAttributeSystem == FILE_ATTRIBUTE_SYSTEM && kFileAttributeDirectory == FILE_ATTRIBUTE_DIRECTORY &&
              kFileAttributeArchive == FILE_ATTRIBUTE_ARCHIVE && kFileAttributeNormal == FILE_ATTRIBUTE_NORMAL);

uint64_t Time64(const FILETIME& t) { return static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime; }

// A template because the search and the attribute query return different structures whose members
// have the same names.
template <typename Data>
FileFacts FactsOf(const Data& data) {
  FileFacts f;
  f.size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  f.creationTime = Time64(data.ftCreationTime);
  f.lastWriteTime = Time64(data.ftLastWriteTime);
  f.attributes = data.dwFileAttributes;
  return f;
}

}  // namespace

Status ListFolder(const std::wstring& folder, std::vector<ListedEntry>& out, std::wstring& badName) {
  out.clear();
  badName.clear();
  WIN32_FIND_DATAW data;
  UniqueFindHandle find(
      FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
  if (!find) return 0;
  // The first entry arrives with the handle, so it is handled before asking for the next.
  do {
    std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    out.push_back({std::move(name), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, FactsOf(data)});
  } while (FindNextFileW(find.get(), &data));
  return 0;
}

Status ReadPathFacts(const std::wstring& path, FileFacts& facts) {
  facts = FileFacts{};
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return GetLastError();
  facts = FactsOf(data);
  return 0;
}

}  // namespace vel::builder
