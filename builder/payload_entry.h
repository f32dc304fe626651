#pragma once
// One file of the payload as an archive entry: its header from the facts
// recorded when the project was scanned, its data read in chunks. A file whose
// size differs from the recorded one fails, so that the database, the entry
// header and the data agree.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "builder/payload_files.h"
#include "containers/archive_layout.h"
#include "containers/archive_writer.h"

namespace vel::builder {

inline constexpr size_t kPayloadChunk = 1 << 20;

EntryHeader EntryHeaderFor(uint64_t id, const FileFacts& facts);

// buffer: scratch space (its size is the chunk size). message names shownName.
// chunkDone, when given, hears the size of each chunk once it is compressed.
Status AddPayloadEntry(ArchiveWriter& writer, uint64_t id, const std::wstring& path, const FileFacts& facts,
                       const std::wstring& shownName, std::vector<uint8_t>& buffer, std::wstring& message,
                       const std::function<void(uint64_t)>& chunkDone = {});

}  // namespace vel::builder
