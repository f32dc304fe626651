/*
 * Reads a volume once from the stream and digests it up to the size its header records. Progress
 * events frame the work: once the start event is sent, every exit also sends the end event, while
 * header errors return before any event. The digest is written only on success.
 */
#include "containers/volume_verify.h"

#include <algorithm>

#include "containers/archive_layout.h"

namespace vel {

Status VerifyVolume(ByteStream& stream, VerifyProgressFn progress, void* context, uint8_t digest[kVolumeDigestSize]) {
  auto report = [&](uint32_t event, uint64_t count) { return !progress || progress(event, count, context); };

  uint8_t raw[kVolumeHeaderSize];
  if (Status error = StreamRead(stream, raw, sizeof(raw), true, nullptr)) return error;
  VolumeHeader header;
  DecodeRecord(kVolumeHeaderLayout, raw, header);
  if (!IsArchiveTag(header.tag) || header.volumeSize < kVolumeHeaderSize) return status::kInvalidData;

  if (!report(kVerifyStart, header.volumeSize)) {
    report(kVerifyEnd, 0);
    return status::kCancelled;
  }
  VolumeDigest state;
  VolumeDigestInit(state);
  // The header has already left the stream, so its digested part comes from raw. A 164-byte volume
  // adds 48 bytes here and 100 in the loop.
  VolumeDigestAdd(state, raw + kVolumeDigestedStart, kVolumeHeaderSize - kVolumeDigestedStart);

  uint64_t remaining = header.volumeSize - kVolumeHeaderSize;
  while (remaining > 0) {
    if (StreamUnreadCount(stream) == 0) {
      if (Status error = StreamRefill(stream)) {
        report(kVerifyEnd, state.length);
        return error;
      }
      continue;
    }
    // Capping at remaining leaves bytes after the volume's recorded end unread in the stream.
    size_t take = static_cast<size_t>(std::min<uint64_t>(StreamUnreadCount(stream), remaining));
    VolumeDigestAdd(state, StreamUnread(stream), take);
    StreamConsume(stream, take);
    remaining -= take;
    if (!report(kVerifyProgress, take)) {
      report(kVerifyEnd, state.length);
      return status::kCancelled;
    }
  }
  // Taken now because VolumeDigestFinish resets the length.
  uint64_t total = state.length;
  VolumeDigestFinish(state, digest);
  report(kVerifyEnd, total);
  return 0;
}

}  // namespace vel
