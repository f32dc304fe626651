#include "builder/payload_entry.h"

#include <algorithm>

#include "runtime/handles.h"

namespace vel::builder {
namespace {

std::wstring ErrorSuffix(DWORD error) { return L" (error " + std::to_wstring(error) + L")"; }
uint64_t Time64(const FILETIME& t) { return static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime; }

}  // namespace

EntryHeader EntryHeaderFor(uint64_t id, const FileFacts& facts) {
  EntryHeader h{};
  h.id = id;
  h.dataSize = facts.size;
  h.creationTime = Time64(facts.creationTime);
  h.lastWriteTime = Time64(facts.lastWriteTime);
  h.attributes = facts.attributes;
  h.productVersion = facts.productVersion;
  h.fileVersion = facts.fileVersion;
  return h;
}

// Copies a file into an entry whose header recorded the size found when the
// project was scanned; a file that has changed size since fails the build.
DWORD AddPayloadEntry(ArchiveWriter& writer, uint64_t id, const std::wstring& path, const FileFacts& facts,
                   const std::wstring& shownName, std::vector<uint8_t>& buffer, std::wstring& message,
                   const std::function<void(uint64_t)>& chunkDone) {
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) {
    DWORD error = GetLastError();
    message = shownName + L": cannot open the file" + ErrorSuffix(error);
    return error;
  }
  if (DWORD error = BeginArchiveEntry(writer, EntryHeaderFor(id, facts))) {
    message = shownName + L": cannot write to the archive" + ErrorSuffix(error);
    return error;
  }
  uint64_t remaining = facts.size;
  for (;;) {
    DWORD got = 0;
    DWORD want = static_cast<DWORD>(std::min<uint64_t>(buffer.size(), remaining ? remaining : 1));
    if (!ReadFile(file.get(), buffer.data(), want, &got, nullptr)) {
      DWORD error = GetLastError();
      message = shownName + L": cannot read the file" + ErrorSuffix(error);
      return error;
    }
    if (remaining == 0) {
      if (got != 0) break;  // longer than when the project was scanned
      return EndArchiveEntry(writer);
    }
    if (got == 0) break;  // shorter
    if (DWORD error = WriteArchiveEntry(writer, buffer.data(), got)) {
      message = shownName + L": cannot write to the archive" + ErrorSuffix(error);
      return error;
    }
    remaining -= got;
    if (chunkDone) chunkDone(got);
  }
  message = shownName + L": the file changed size while the package was built (it had " + std::to_wstring(facts.size) +
            L" bytes)";
  return ERROR_FILE_INVALID;
}

}  // namespace vel::builder
