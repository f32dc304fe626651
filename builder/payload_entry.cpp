/*
 * Turns one scanned file into one archive entry. The header is written first from the recorded
 * facts, then the data follows in chunks through the caller's buffer, so the size is promised
 * before any byte is read and has to be checked against what the reads deliver.
 */
#include "builder/payload_entry.h"

#include <algorithm>

#include "builder/source_file.h"

namespace vel::builder {
namespace {

std::wstring ErrorSuffix(Status error) { return L" (error " + std::to_wstring(error) + L")"; }

}  // namespace

EntryHeader EntryHeaderFor(uint64_t id, const FileFacts& facts) {
  EntryHeader h{};
  h.id = id;
  h.dataSize = facts.size;
  h.creationTime = facts.creationTime;
  h.lastWriteTime = facts.lastWriteTime;
  h.attributes = facts.attributes;
  h.productVersion = facts.productVersion;
  h.fileVersion = facts.fileVersion;
  return h;
}

// Copies a file into an entry whose header recorded the size found when the
// project was scanned; a file that has changed size since fails the build.
Status AddPayloadEntry(ArchiveWriter& writer, uint64_t id, const std::wstring& path, const FileFacts& facts,
                       const std::wstring& shownName, std::vector<uint8_t>& buffer, std::wstring& message,
                       const std::function<void(uint64_t)>& chunkDone) {
  SourceFile file;
  // Opened before the entry is begun, so a missing file adds nothing to the archive.
  if (Status error = file.Open(path)) {
    message = shownName + L": cannot open the file" + ErrorSuffix(error);
    return error;
  }
  if (Status error = BeginArchiveEntry(writer, EntryHeaderFor(id, facts))) {
    message = shownName + L": cannot write to the archive" + ErrorSuffix(error);
    return error;
  }
  uint64_t remaining = facts.size;
  for (;;) {
    size_t got = 0;
    // Never asks for more than the header promised. Once everything is copied it asks for one byte
    // more, to notice growth: with 2,500,000 bytes and a 1 MiB buffer, full reads give 1,048,576,
    // 1,048,576 and 402,848, then the probe must give 0. The buffer must not be empty.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), remaining ? remaining : 1));
    if (Status error = file.Read(buffer.data(), want, got)) {
      message = shownName + L": cannot read the file" + ErrorSuffix(error);
      return error;
    }
    if (remaining == 0) {
      if (got != 0) break;  // longer than when the project was scanned
      return EndArchiveEntry(writer);
    }
    if (got == 0) break;  // shorter
    if (Status error = WriteArchiveEntry(writer, buffer.data(), got)) {
      message = shownName + L": cannot write to the archive" + ErrorSuffix(error);
      return error;
    }
    remaining -= got;
    if (chunkDone) chunkDone(got);
  }
  message = shownName + L": the file changed size while the package was built (it had " + std::to_wstring(facts.size) +
            L" bytes)";
  return status::kFileInvalid;
}

}  // namespace vel::builder
