/*
 * Turns a setup database into a byte stream and back. Loading reads the database header, then for
 * each 16-byte record header creates the record for its tag, lets the type's read function fill it
 * and inserts it; saving walks the records and calls the type's write function. The default
 * functions go through the ancestors' fields before the type's own and choose the form of each
 * field by its code. The bytes pass through ReadExact and WriteExact, and the first nonzero status
 * ends the work, with what was read or written so far left in place.
 */
#include "containers/database_stream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/code_page.h"

namespace vel {
namespace {

// Counts in the stream are not trusted: data is read in pieces of at most
// this many bytes and the buffer grows as the bytes arrive, so that a corrupt
// count ends with the stream's error instead of a huge allocation.
constexpr size_t kReadPiece = 64 * 1024;
// Strings up to this size are decoded from the stack.
constexpr size_t kSmallString = 512;

Status ReadExact(ByteStream& input, void* buffer, size_t n) { return StreamRead(input, buffer, n, true, nullptr); }
Status WriteExact(ByteStream& output, const void* buffer, size_t n) {
  return StreamWrite(output, buffer, n, true, nullptr);
}

// The four integer helpers copy the value's bytes as they stand in memory, so the stream has the
// byte order of the machine.
Status ReadU32(ByteStream& input, uint32_t& value) { return ReadExact(input, &value, sizeof value); }
Status ReadU64(ByteStream& input, uint64_t& value) { return ReadExact(input, &value, sizeof value); }
Status WriteU32(ByteStream& output, uint32_t value) { return WriteExact(output, &value, sizeof value); }
Status WriteU64(ByteStream& output, uint64_t value) { return WriteExact(output, &value, sizeof value); }

// Replaces out with count elements, growing it one piece at a time. For 20000 elements of 8 bytes
// a piece is 8192 elements, so the reads take 8192, 8192 and 3616. On an error out keeps the size
// of the last attempt, including the elements that were not filled.
template <class T>
Status ReadArray(ByteStream& input, size_t count, std::vector<T>& out) {
  out.clear();
  size_t done = 0;
  while (done < count) {
    size_t take = std::min(count - done, kReadPiece / sizeof(T));
    out.resize(done + take);
    if (Status error = ReadExact(input, out.data() + done, take * sizeof(T))) return error;
    done += take;
  }
  return 0;
}

template <class T>
Status ReadCountedArray(ByteStream& input, std::vector<T>& out) {
  uint32_t count = 0;
  if (Status error = ReadU32(input, count)) return error;
  return ReadArray(input, count, out);
}

template <class T>
Status WriteCountedArray(ByteStream& output, const std::vector<T>& items) {
  // The count field has 32 bits: without this check 4294967296 items would be written with a count
  // of 0 and the reader would lose its place.
  if (items.size() > UINT32_MAX) return status::kArithmeticOverflow;
  if (Status error = WriteU32(output, static_cast<uint32_t>(items.size()))) return error;
  return items.empty() ? 0 : WriteExact(output, items.data(), items.size() * sizeof(T));
}

// A u32 byte count and that many bytes of UTF-8 (the system's own coder).
Status ReadString(ByteStream& input, std::wstring& text) {
  uint32_t size = 0;
  if (Status error = ReadU32(input, size)) return error;
  char small[kSmallString];
  std::vector<char> large;
  const char* bytes = small;
  if (size <= sizeof small) {
    if (Status error = ReadExact(input, small, size)) return error;
  } else {
    if (Status error = ReadArray(input, size, large)) return error;
    bytes = large.data();
  }
  // The text is measured first, so that the decoder writes into a string that already has the
  // exact number of units. The bytes carry no terminator; size alone bounds them.
  size_t units = Utf8LengthInUnits(bytes, size);
  text.assign(units, L'\0');
  Utf8ToBuffer(text.data(), text.data() + units, bytes, size);
  // An overlong form such as C0 80 decodes to a NUL unit, which ends the text.
  text.resize(std::wstring_view(text.c_str()).size());
  return 0;
}

// A text ends at its first NUL unit, in memory as in the stream.
Status WriteString(ByteStream& output, const std::wstring& whole) {
  std::wstring_view text(whole.c_str());
  size_t size = Utf8ByteCount(text);
  if (size > UINT32_MAX) return status::kArithmeticOverflow;
  if (Status error = WriteU32(output, static_cast<uint32_t>(size))) return error;
  char small[kSmallString + 1];
  std::vector<char> large;
  char* bytes = small;
  // A text of exactly 512 bytes still uses the stack buffer, which has 513. The spare byte in
  // either buffer is not part of size and never reaches the stream.
  if (size > kSmallString) {
    large.resize(size + 1);
    bytes = large.data();
  }
  TextToUtf8Buffer(bytes, bytes + size, text);
  return WriteExact(output, bytes, size);
}

Status ReadStringList(ByteStream& input, std::vector<std::wstring>& list) {
  uint32_t count = 0;
  if (Status error = ReadU32(input, count)) return error;
  list.clear();
  // Nothing is reserved from the count. Every string takes at least its 4-byte size from the
  // stream, so a count that is too high runs into the stream's end. When a string fails, its
  // unfinished entry stays at the end of the list.
  for (uint32_t i = 0; i < count; ++i) {
    list.emplace_back();
    if (Status error = ReadString(input, list.back())) return error;
  }
  return 0;
}

Status WriteStringList(ByteStream& output, const std::vector<std::wstring>& list) {
  if (list.size() > UINT32_MAX) return status::kArithmeticOverflow;
  if (Status error = WriteU32(output, static_cast<uint32_t>(list.size()))) return error;
  for (const std::wstring& text : list) {
    if (Status error = WriteString(output, text)) return error;
  }
  return 0;
}

// The default text, a u32 count, then count x (u32 language, string).
Status ReadLocalized(ByteStream& input, LocalizedText& text) {
  if (Status error = ReadString(input, text.defaultText)) return error;
  uint32_t count = 0;
  if (Status error = ReadU32(input, count)) return error;
  // Old entries go only after the default text and the count were read; an error before this point
  // leaves them beside a default text that may already be new.
  text.entries.clear();
  for (uint32_t i = 0; i < count; ++i) {
    LocalizedEntry& entry = text.entries.emplace_back();
    if (Status error = ReadU32(input, entry.language)) return error;
    if (Status error = ReadString(input, entry.text)) return error;
  }
  return 0;
}

Status WriteLocalized(ByteStream& output, const LocalizedText& text) {
  // Checked before the first write, so an oversized list puts nothing into the stream.
  if (text.entries.size() > UINT32_MAX) return status::kArithmeticOverflow;
  if (Status error = WriteString(output, text.defaultText)) return error;
  if (Status error = WriteU32(output, static_cast<uint32_t>(text.entries.size()))) return error;
  for (const LocalizedEntry& entry : text.entries) {
    if (Status error = WriteU32(output, entry.language)) return error;
    if (Status error = WriteString(output, entry.text)) return error;
  }
  return 0;
}

// Makes T the active alternative of the value, dropping what it held, and reads straight into it.
// After a failed read the value therefore holds a T that is empty or partly filled, not its former
// content.
template <class T>
Status ReadInto(FieldValue& value, Status (*read)(ByteStream&, T&), ByteStream& input) {
  T& slot = value.emplace<T>();
  return read(input, slot);
}

// The count of the "svc " failure actions: its last own field.
const uint32_t* ServiceActionCount(const TypeDescriptor& type, const Record& record) {
  if (type.fieldCount == 0 || record.fields.size() < static_cast<size_t>(TotalFieldCount(type))) return nullptr;
  return std::get_if<uint32_t>(&record.fields[type.firstField + type.fieldCount - 1]);
}

}  // namespace

Status ReadField(uint8_t code, FieldValue& value, ByteStream& input) {
  switch (StorageOf(code)) {
    case FieldStorage::kU32: return ReadInto<uint32_t>(value, ReadU32, input);
    case FieldStorage::kU64: return ReadInto<uint64_t>(value, ReadU64, input);
    case FieldStorage::kU32Array: return ReadInto<std::vector<uint32_t>>(value, ReadCountedArray<uint32_t>, input);
    case FieldStorage::kU64Array: return ReadInto<std::vector<uint64_t>>(value, ReadCountedArray<uint64_t>, input);
    case FieldStorage::kText: return ReadInto<std::wstring>(value, ReadString, input);
    case FieldStorage::kTextList: return ReadInto<std::vector<std::wstring>>(value, ReadStringList, input);
    case FieldStorage::kLocalized: return ReadInto<LocalizedText>(value, ReadLocalized, input);
    case FieldStorage::kBytes: return ReadInto<std::vector<uint8_t>>(value, ReadCountedArray<uint8_t>, input);
    case FieldStorage::kNone: break;
  }
  return status::kBadFormat;
}

Status WriteField(uint8_t code, const FieldValue& value, ByteStream& output) {
  FieldStorage storage = StorageOf(code);
  // The value must hold the alternative that belongs to the code. This is tested before anything
  // is written, and it keeps the std::get calls below from throwing.
  if (storage == FieldStorage::kNone || value.index() != StorageIndex(storage)) return status::kBadFormat;
  switch (storage) {
    case FieldStorage::kU32: return WriteU32(output, std::get<uint32_t>(value));
    case FieldStorage::kU64: return WriteU64(output, std::get<uint64_t>(value));
    case FieldStorage::kU32Array: return WriteCountedArray(output, std::get<std::vector<uint32_t>>(value));
    case FieldStorage::kU64Array: return WriteCountedArray(output, std::get<std::vector<uint64_t>>(value));
    case FieldStorage::kText: return WriteString(output, std::get<std::wstring>(value));
    case FieldStorage::kTextList: return WriteStringList(output, std::get<std::vector<std::wstring>>(value));
    case FieldStorage::kLocalized: return WriteLocalized(output, std::get<LocalizedText>(value));
    case FieldStorage::kBytes: return WriteCountedArray(output, std::get<std::vector<uint8_t>>(value));
    case FieldStorage::kNone: break;
  }
  return status::kBadFormat;
}

Status ReadRecordFields(const TypeDescriptor& type, Record& record, ByteStream& input) {
  if (type.parent) {
    // The parent is read through its own function pointer, so an ancestor with a special form
    // keeps it. Each level does the same with its parent, which puts the root-most fields first in
    // the stream.
    if (Status error = type.parent->read(*type.parent, record, input)) return error;
  }
  // The fields of the whole ancestry lie in one vector, this type's own from firstField on. The
  // size check keeps the index below inside it, but comes after the parent has consumed its bytes.
  if (record.fields.size() < static_cast<size_t>(TotalFieldCount(type))) return status::kBadFormat;
  for (int i = 0; i < type.fieldCount; ++i) {
    if (Status error = ReadField(type.fields[i].code, record.fields[type.firstField + i], input)) return error;
  }
  return 0;
}

Status WriteRecordFields(const TypeDescriptor& type, const Record& record, ByteStream& output) {
  if (type.parent) {
    if (Status error = type.parent->write(*type.parent, record, output)) return error;
  }
  // The parent's fields are already in the output when this check fails, so an error leaves a
  // partial record behind.
  if (record.fields.size() < static_cast<size_t>(TotalFieldCount(type))) return status::kBadFormat;
  for (int i = 0; i < type.fieldCount; ++i) {
    if (Status error = WriteField(type.fields[i].code, record.fields[type.firstField + i], output)) return error;
  }
  return 0;
}

Status ReadServiceRecord(const TypeDescriptor& type, Record& record, ByteStream& input) {
  if (Status error = ReadRecordFields(type, record, input)) return error;
  const uint32_t* count = ServiceActionCount(type, record);
  if (!count) return status::kBadFormat;
  if (*count == 0) return 0;
  // By now the fields have been overwritten, the action count among them; only the block that the
  // record already holds is kept.
  if (record.trailingBlock) return status::kInvalidHandleState;
  // Read into a local vector first, so that a stream that ends early leaves the record without a
  // block instead of with a short one. A count of 3 takes 24 bytes.
  std::vector<uint64_t> actions;
  if (Status error = ReadArray(input, *count, actions)) return error;
  record.trailingBlock = std::move(actions);
  return 0;
}

Status WriteServiceRecord(const TypeDescriptor& type, const Record& record, ByteStream& output) {
  if (Status error = WriteRecordFields(type, record, output)) return error;
  const uint32_t* count = ServiceActionCount(type, record);
  if (!count) return status::kBadFormat;
  if (*count == 0) return 0;
  // A block longer than the count is accepted, and only its first *count elements are written. The
  // count field, already in the output, decides how many the reader will take.
  if (!record.trailingBlock || record.trailingBlock->size() < *count) return status::kInvalidHandleState;
  return WriteExact(output, record.trailingBlock->data(), static_cast<size_t>(*count) * sizeof(uint64_t));
}

Status LoadDatabase(SetupDatabase& db, ByteStream& input) {
  // Read straight into the database, so its former header is gone even when the magic or the
  // version is then refused.
  if (Status error = ReadExact(input, db.header.data(), db.header.size())) return error;
  if (HeaderU32(db, kHeaderMagic) != kDatabaseMagic) return status::kBadFormat;
  if (HeaderU32(db, kHeaderFormatVersion) != kDatabaseFormatVersion) return status::kInvalidData;
  for (;;) {
    uint8_t header[16];
    if (Status error = ReadExact(input, header, sizeof header)) return error;
    // Only the fourth tag byte is compared, so a record type whose tag ends in "!" could not be
    // loaded. The loop has no other successful way out; the record count in the header is not
    // consulted.
    if (header[3] == '!') return 0;
    uint32_t tag;
    uint64_t id;
    // Bytes 0 to 3 hold the tag and 8 to 15 the id; bytes 4 to 7 are ignored. The copies avoid
    // reading an integer from an unaligned address.
    std::memcpy(&tag, header, sizeof tag);
    std::memcpy(&id, header + 8, sizeof id);
    RecordPtr record = CreateRecord(db, tag, id);
    if (!record) return status::kUnsupportedType;
    if (Status error = record->type->read(*record->type, *record, input)) return error;
    // Inserted only once all its fields are read, so a record that fails halfway does not enter
    // the database.
    if (Status error = InsertRecord(db, record)) return error;
  }
}

Status SaveDatabase(SetupDatabase& db, ByteStream& output) {
  // The header keeps the time as 100 ns units since 1601-01-01 UTC.
  using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
  // The 134774 days from 1601-01-01 to 1970-01-01 are 11644473600 seconds, times 10000000 ticks.
  // The sum below relies on system_clock counting from 1970.
  constexpr uint64_t kUnixEpochTicks = 116444736000000000ull;
  const auto sinceEpoch = std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch());
  return SaveDatabaseAt(db, output, kUnixEpochTicks + static_cast<uint64_t>(sinceEpoch.count()));
}

Status SaveDatabaseAt(SetupDatabase& db, ByteStream& output, uint64_t writeTime) {
  if (db.buckets.empty()) return status::kInvalidHandleState;
  // These fields are set in the database itself, before the header goes out ahead of the records,
  // and they stay changed even when a write fails.
  SetHeaderU32(db, kHeaderRecordCount, db.recordCount);
  SetHeaderU32(db, kHeaderMagic, kDatabaseMagic);
  SetHeaderU32(db, kHeaderFormatVersion, kDatabaseFormatVersion);
  SetHeaderU32(db, kHeaderWriterBuild, kDatabaseWriterBuild);
  SetHeaderU32(db, kHeaderWriterVersion, kDatabaseWriterVersion);
  SetHeaderU64(db, kHeaderWriteTime, writeTime);
  if (Status error = WriteExact(output, db.header.data(), db.header.size())) return error;

  // The lambda captures nothing, so the output and the error reach it through the context pointer.
  // It returns 1 after a good write and 0 after a failed one.
  struct Writer {
    ByteStream* output;
    Status error;
  } writer{&output, 0};
  WalkRecords(
      db,
      [](Record& record, SetupDatabase&, void* context) -> int {
        auto& w = *static_cast<Writer*>(context);
        uint8_t header[16] = {};
        std::memcpy(header, &record.type->tag, 4);
        std::memcpy(header + 8, &record.id, 8);
        w.error = WriteExact(*w.output, header, sizeof header);
        if (!w.error) w.error = record.type->write(*record.type, record, *w.output);
        return w.error == 0;
      },
      &writer);
  if (writer.error) return writer.error;

  // The tag and 12 zero bytes, a full record header in size, because the loader reads 16 bytes
  // before it looks at the tag.
  uint8_t end[16] = {};
  std::memcpy(end, &kEndRecordTag, 4);
  return WriteExact(output, end, sizeof end);
}

}  // namespace vel
