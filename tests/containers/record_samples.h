#pragma once
// Test helpers for the object store: a seeded generator, records of any type
// filled with values of every storage, record comparison and in-memory
// database streams.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "containers/database_stream.h"
#include "containers/object_store.h"
#include "containers/record_types.h"
#include "runtime/byte_stream.h"
#include "runtime/error.h"
#include "runtime/runtime_context.h"

namespace vel::test {

// Runtime and the record types for every test program of the object store.
class StoreEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_EQ(RuntimeInit(), 0);
    RegisterTypes(RecordTypeTable());
  }
  void TearDown() override {
    UnregisterTypes();
    RuntimeShutdown();
  }
};

// xorshift64*: repeatable from its seed.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed ? seed : 1) {}
  uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1Dull;
  }
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }

 private:
  uint64_t state_;
};

// Texts with 1-, 2- and 3-byte UTF-8 units and lone surrogate units (the
// system's coder keeps each unit on its own), never a NUL.
inline std::wstring SampleText(Rng& rng, uint32_t maxLength = 12) {
  static const wchar_t kUnits[] = {L'a', L'Z', L'0', L' ', L'<', L'\\', 0x00E4, 0x00DF, 0x0416,
                                   0x20AC, 0x4E2D, 0xFFFD, 0xD83D, 0xDE00, 0x007F, 0x0080, 0x07FF, 0x0800};
  std::wstring text;
  for (uint32_t n = rng.Below(maxLength + 1); n > 0; --n) text += kUnits[rng.Below(std::size(kUnits))];
  return text;
}

inline LocalizedText SampleLocalized(Rng& rng) {
  LocalizedText text{SampleText(rng), {}};
  for (uint32_t n = rng.Below(4); n > 0; --n) {
    text.entries.push_back({static_cast<uint32_t>(rng.Next()), SampleText(rng)});
  }
  return text;
}

// Every serialized field gets a value of its storage; a "svc " record also
// gets its failure actions, as many as its last field says.
inline void FillRecord(Record& record, Rng& rng) {
  for (size_t i = 0; i < record.fields.size(); ++i) {
    FieldValue& value = record.fields[i];
    switch (StorageOf(FieldAt(*record.type, static_cast<int>(i))->code)) {
      case FieldStorage::kNone: break;
      case FieldStorage::kU32: value = static_cast<uint32_t>(rng.Next()); break;
      case FieldStorage::kU64: value = rng.Next(); break;
      case FieldStorage::kU32Array: {
        std::vector<uint32_t> items(rng.Below(5));
        for (auto& item : items) item = static_cast<uint32_t>(rng.Next());
        value = std::move(items);
        break;
      }
      case FieldStorage::kU64Array: {
        std::vector<uint64_t> items(rng.Below(5));
        for (auto& item : items) item = rng.Next();
        value = std::move(items);
        break;
      }
      case FieldStorage::kText: value = SampleText(rng); break;
      case FieldStorage::kTextList: {
        std::vector<std::wstring> items(rng.Below(4));
        for (auto& item : items) item = SampleText(rng);
        value = std::move(items);
        break;
      }
      case FieldStorage::kLocalized: value = SampleLocalized(rng); break;
      case FieldStorage::kBytes: {
        std::vector<uint8_t> items(rng.Below(24));
        for (auto& item : items) item = static_cast<uint8_t>(rng.Next());
        value = std::move(items);
        break;
      }
    }
  }
  if (record.type->tag == rec::svc::kTag) {
    uint32_t count = rng.Below(4);
    Set(record, rec::svc::FailureActions, count);
    std::vector<uint64_t> actions(count);
    for (auto& action : actions) action = rng.Next();
    if (count) record.trailingBlock = std::move(actions);  // absent when there are none
  }
}

inline void ExpectSameRecord(const Record& a, const Record& b) {
  EXPECT_EQ(a.type, b.type) << TagText(a.type->tag) << " vs " << TagText(b.type->tag);
  EXPECT_EQ(a.id, b.id);
  ASSERT_EQ(a.fields.size(), b.fields.size());
  for (size_t i = 0; i < a.fields.size(); ++i) {
    EXPECT_TRUE(a.fields[i] == b.fields[i])
        << "field " << FieldAt(*a.type, static_cast<int>(i))->name << " of " << TagText(a.type->tag);
  }
  EXPECT_EQ(a.trailingBlock, b.trailingBlock);
}

// Every record of a is in b with the same type, id and values, and the counts agree.
inline void ExpectSameDatabase(SetupDatabase& a, SetupDatabase& b) {
  EXPECT_EQ(a.recordCount, b.recordCount);
  ForEachRecord(a, 0, [&](Record& record) {
    const Record* other = FindRecord(b, record.id);
    EXPECT_NE(other, nullptr) << std::hex << record.id;
    if (other) ExpectSameRecord(record, *other);
    return !::testing::Test::HasFatalFailure();
  });
}

// A database with `perType` filled records of every registered type.
inline DatabasePtr SampleDatabase(uint64_t seed, int perType) {
  Rng rng(seed);
  DatabasePtr db = CreateDatabase();
  for (TypeDescriptor* const* type = RecordTypeTable(); *type; ++type) {
    for (int i = 0; i < perType; ++i) {
      RecordPtr record = CreateRecord(*db, (*type)->tag, rng.Next());
      FillRecord(*record, rng);
      EXPECT_EQ(InsertRecord(*db, record), 0u);
    }
  }
  return db;
}

inline DWORD SaveToBytes(SetupDatabase& db, std::vector<uint8_t>& bytes) {
  bytes.clear();
  StreamPtr stream;
  if (DWORD error = OpenMemoryWriteStream(&bytes, stream)) return error;
  DWORD error = SaveDatabase(db, *stream);
  return FirstError(error, CloseStream(stream));
}

inline DWORD LoadFromBytes(SetupDatabase& db, const std::vector<uint8_t>& bytes, size_t bufferSize = 4096) {
  StreamPtr stream;
  if (DWORD error = OpenMemoryReadStream(bytes.data(), bytes.size(), stream, bufferSize)) return error;
  DWORD error = LoadDatabase(db, *stream);
  CloseStream(stream);
  return error;
}

}  // namespace vel::test
