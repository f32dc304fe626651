#pragma once
// The byte stream form of the setup database: a 256-byte header, records as
// a 16-byte record header followed by the fields of the record's type
// (root-most ancestor first), and an end record "EoF!". There is no length per
// record: a reader must know every layout to find the next record.
#include <cstdint>

#include "containers/object_store.h"
#include "runtime/byte_stream.h"
#include "runtime/status.h"

namespace vel {

constexpr uint32_t kDatabaseMagic = MakeTag("velB");
constexpr uint32_t kDatabaseFormatVersion = 0x000B0000;
constexpr uint32_t kDatabaseWriterBuild = 0x1F6D2535;
constexpr uint32_t kDatabaseWriterVersion = 0x000B000E;
constexpr uint32_t kEndRecordTag = MakeTag("EoF!");

// Reads the header and then records until a record header whose fourth tag
// byte is "!". 11 bad magic, 13 other format version, 1630 unregistered tag,
// otherwise the stream's or the record's error (38 when the stream ends
// early); the records read so far stay in the database.
Status LoadDatabase(SetupDatabase& db, ByteStream& input);
// Refreshes the header (record count, magic, format version, writer build and
// version, time stamp) and writes header, records and end record. 1609 when
// the database has no table; otherwise the first write error.
Status SaveDatabase(SetupDatabase& db, ByteStream& output);
// The same with a given time stamp (FILETIME, UTC) instead of the clock's, for
// a writer whose output must follow from its inputs alone.
Status SaveDatabaseAt(SetupDatabase& db, ByteStream& output, uint64_t writeTime);

// The default stream operations of a type: the parent's operation first, then
// the type's own fields in layout order; the first error stops.
Status ReadRecordFields(const TypeDescriptor& type, Record& record, ByteStream& input);
Status WriteRecordFields(const TypeDescriptor& type, const Record& record, ByteStream& output);
// "svc ": the default form, then its failure actions (n x 8 bytes, n being its
// last field). Reading into a record that already holds them, and writing
// when n is not 0 but fewer than n are held, fail with 1609.
Status ReadServiceRecord(const TypeDescriptor& type, Record& record, ByteStream& input);
Status WriteServiceRecord(const TypeDescriptor& type, const Record& record, ByteStream& output);

// One field by its code; 11 for code 0 and codes above 16 (and, when writing,
// for a value that does not hold the code's storage).
Status ReadField(uint8_t code, FieldValue& value, ByteStream& input);
Status WriteField(uint8_t code, const FieldValue& value, ByteStream& output);

}  // namespace vel
