// Randomized corruption of resource containers and their wrappers: every case
// ends in one of the container's error codes, and no load or lookup reads a
// byte outside its block (each block ends at an inaccessible page).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "containers/resource_container.h"
#include "containers/resource_layout.h"
#include "containers/resource_load.h"
#include "containers/resource_strings.h"
#include "containers/resource_writer.h"
#include "runtime/runtime_context.h"
#include "tests/containers/resource_test_support.h"

namespace vel {
namespace {

namespace L = resource_layout;
using test::GuardedBytes;
using test::Text;

// Damages a healthy container in random ways, loads each result and runs lookups on the ones that
// load. CorruptionRun builds the damaged blocks, ExerciseLookups queries a loaded block and
// reports the first wrong answer, and the test counts the load results. The fixed seed makes every
// run repeat the same cases. Adding, removing or reordering a random draw in CorruptionRun changes
// the cases that follow it.
constexpr uint64_t kSeed = 0x5EED2026;
constexpr int kCases = 6000;

// The codes a load may end with; a case fails if it returns any other. The list is a limit, and
// not every code has to occur.
const std::set<DWORD> kLoadCodes = {0, ERROR_BAD_FORMAT, ERROR_INVALID_DATA, ERROR_OUTOFMEMORY, ERROR_CRC,
                                    ERROR_GEN_FAILURE, ERROR_HANDLE_EOF, 618};
// An invalid parameter is not among them, because the lookups below pass valid pointers and buffer
// sizes.
const std::set<DWORD> kLookupCodes = {0, ERROR_INVALID_DATA, ERROR_RESOURCE_TYPE_NOT_FOUND,
                                      ERROR_RESOURCE_NAME_NOT_FOUND, ERROR_RESOURCE_LANG_NOT_FOUND};

// The entries mix neutral and specific languages, ids with one or two languages, id 100 under two
// types, multi-byte text and data of size 0.
std::vector<uint8_t> BaseContainer() {
  return test::WrittenContainer({
      {2, 1, 0, std::string(40, '\x42')},
      {5, 100, 1031, "dialog-de"},
      {5, 100, 1033, "dialog-en"},
      {5, 101, 0, "neutral dialog"},
      {6, 64, 0, Text("OK")},
      {6, 65, 0, Text("Cancel")},
      {6, 65, 1031, Text("Abbrechen")},
      {6, 66, 0x0C07, Text("\xC3\x96sterreich")},
      {6, 66, 1033, Text("\xE2\x82\xAC uro")},
      {10, 1, 0, std::string("MZ\0\0", 4)},
      {64, 100, 1031, std::string(12, '\x01')},
      {66, 3, 0, ""},
  });
}

class CorruptionRun {
 public:
  explicit CorruptionRun(uint64_t seed) : random_(seed) {}

  // A bound of 0 gives 0 instead of dividing by zero; otherwise the result lies below the bound.
  // The C++ standard fixes the output of mt19937_64, so the remainder is the same with every
  // library.
  uint32_t Below(uint64_t bound) { return bound ? uint32_t(random_() % bound) : 0; }

  // A value for a length or offset field: the edges around the payload and the type widths.
  uint32_t EdgeValue(uint32_t payload) {
    // The list is rebuilt on each call, so a call takes two draws, one for the last value and one
    // for the index. The sums are unsigned: a payload below 4 turns payload - 4 into a huge value.
    const uint32_t values[] = {0, 1, 4, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFCu, 0xFFFF, 0x10000,
                               payload, payload - 1, payload + 1, payload - 4, payload + 4, uint32_t(random_())};
    return values[Below(std::size(values))];
  }

  // Overwrites one length, count or offset field of the container.
  void OverflowField(std::vector<uint8_t>& c) {
    // The container must still be intact here, because its counts and offsets are used without
    // checks to find the field to change.
    const uint32_t payload = L::Get(c.data(), L::kPayloadSize);
    const uint32_t types = L::Get(c.data(), L::kTypeCount);
    uint32_t entries = 0;
    for (uint32_t t = 0; t < types; ++t)
      entries += L::Get(c.data() + L::kContainerHeaderSize + t * L::kTypeRecordSize, L::kTypeRecordEntryCount);
    uint8_t* body = c.data() + L::kContainerHeaderSize;
    // The entry records of all types lie in one run behind the type records. With 6 types and
    // 8-byte records, entry 3 starts 6 * 8 + 3 * 8 = 72 bytes into the body.
    uint8_t* entry = body + types * L::kTypeRecordSize + Below(entries) * L::kEntryRecordSize;
    switch (Below(5)) {
      case 0:
        L::Put(c.data(), L::kPayloadSize, EdgeValue(payload));
        return;  // not resealed: the payload size is what sealing writes
      case 1:
        L::Put(c.data(), L::kTypeCount, EdgeValue(payload));
        break;
      case 2:
        L::Put(body + Below(types) * L::kTypeRecordSize, L::kTypeRecordEntryCount, EdgeValue(payload));
        break;
      case 3:
        L::Put(entry, L::kEntryDataOffset, EdgeValue(payload));
        break;
      case 4:
        // The chosen entry's offset leads to its data block, which begins with the size prefix.
        L::Put(body + L::Get(entry, L::kEntryDataOffset), L::kDataSize, EdgeValue(payload));
        break;
    }
    // With a matching checksum the damage gets past the sum and reaches the structure checks.
    SealWrapper(c.data(), c.size());
  }

  // One corrupted resource in one of the three loadable forms.
  std::vector<uint8_t> MakeCase(const std::vector<uint8_t>& base, std::string* kind) {
    std::vector<uint8_t> inner = base;
    // At 0 the container stays whole and the outer block is damaged further down. At 1 to 3 the
    // container is damaged and then packed correctly, so each case has one kind of damage.
    const uint32_t innerMutation = Below(4);
    if (innerMutation == 1) {
      // The mask is 1 to 255, never 0, so the byte really changes. A hit on the payload size or
      // checksum is undone by the sealing that follows.
      inner[Below(inner.size())] ^= uint8_t(1 + Below(255));
      SealWrapper(inner.data(), inner.size());
      *kind = "inner byte, resealed";
    } else if (innerMutation == 2) {
      OverflowField(inner);
      *kind = "inner length field";
    } else if (innerMutation == 3) {
      // The container header is kept whole so that there is a header to seal. At least one byte is
      // cut off.
      inner.resize(L::kContainerHeaderSize + Below(inner.size() - L::kContainerHeaderSize));
      SealWrapper(inner.data(), inner.size());
      *kind = "inner truncation, resealed";
    } else {
      *kind = "outer";
    }
    // LZMA encoding is the expensive step: one case in eight uses that form.
    std::vector<uint8_t> outer;
    const uint32_t form = Below(8) == 0 ? 2 : Below(2);
    if (form == 0) outer = inner;
    if (form == 1) WrapPlain(inner, &outer);
    if (form == 2) {
      if (innerMutation == 0) {
        // The encoded form of the untouched container is the same every time, so the stored copy
        // saves encoding it again.
        outer = lzma_;
      } else {
        WrapLzma(inner, &outer);
      }
    }
    *kind += form == 0 ? " / resz" : form == 1 ? " / rpln" : " / rlzm";
    // Three cases in four end here with a damaged container inside a correct wrapper.
    if (innerMutation != 0) return outer;

    // Outer corruption of an intact container.
    switch (Below(5)) {
      case 0:
        // Any byte may be hit, header included, and the block is not sealed again.
        outer[Below(outer.size())] ^= uint8_t(1 + Below(255));
        *kind += ", byte";
        break;
      case 1:
        // The common header is left out and the checksum renewed, so the damage gets past the sum
        // to the later checks.
        outer[L::kCommonHeaderSize + Below(outer.size() - L::kCommonHeaderSize)] ^= uint8_t(1 + Below(255));
        SealWrapper(outer.data(), outer.size());
        *kind += ", byte resealed";
        break;
      case 2:
        // The new length runs from 0 to one less than the old one, so blocks shorter than a header
        // occur too.
        outer.resize(Below(outer.size()));
        *kind += ", truncation";
        break;
      case 3:
        outer.resize(L::kCommonHeaderSize + Below(outer.size() - L::kCommonHeaderSize));
        SealWrapper(outer.data(), outer.size());
        *kind += ", truncation resealed";
        break;
      case 4:
        if (form == 2) {
          const L::Field fields[] = {L::kLzmaUncompressedSize, L::kHeaderSize, L::kLzmaDictionary, L::kLzmaPropertyByte};
          const L::Field field = fields[Below(std::size(fields))];
          // A one-byte field gets any byte value, as most edge values would not fit in it.
          L::Put(outer.data(), field, field.size == 1 ? Below(256) : EdgeValue(uint32_t(base.size())));
          *kind += ", lzma header field";
        } else {
          // The block is not sealed afterwards, since that would write the right payload size
          // back.
          L::Put(outer.data(), Below(2) ? L::kHeaderSize : L::kPayloadSize, EdgeValue(uint32_t(inner.size())));
          *kind += ", header field";
        }
        break;
    }
    return outer;
  }

  // Must be called before MakeCase: without a stored copy, the LZMA form of an intact container
  // would be an empty block with no byte to change.
  void set_lzma(std::vector<uint8_t> lzma) { lzma_ = std::move(lzma); }

 private:
  std::mt19937_64 random_;
  std::vector<uint8_t> lzma_;
};

std::string Failed(const char* what, DWORD error) {
  std::string text(what);
  text += " returned ";
  text += std::to_string(error);
  return text;
}

// Every lookup over a loaded (possibly corrupt) container: types and ids taken
// from its own tables where they lie inside the payload, plus absent ones.
int ExerciseLookups(const uint8_t* loaded, std::mt19937_64& random, std::string* failure) {
  const uint32_t payload = L::Get(loaded, L::kPayloadSize);
  // The copy is cut to header plus payload and ends at an inaccessible page, so a lookup that
  // reads beyond the payload faults.
  GuardedBytes block(loaded, L::kContainerHeaderSize + size_t(payload));
  const uint8_t* c = block.data();
  const uint8_t* body = c + L::kContainerHeaderSize;

  std::set<uint16_t> types = {0, 6, 0xFFFF};
  std::set<uint16_t> ids = {0, 0xFFFF};
  // The count may be corrupt, so it is limited to the records that fit in the payload. Otherwise
  // the loop below would itself read outside the block.
  const uint32_t typeCount = std::min<uint32_t>(L::Get(c, L::kTypeCount), payload / L::kTypeRecordSize);
  for (uint32_t t = 0; t < typeCount && t < 16; ++t) types.insert(uint16_t(L::Get(body + t * 8, L::kTypeRecordType)));
  // The walk goes on past the entry records into the data, which adds arbitrary ids. The 64-bit
  // position cannot wrap, and the limit of 24 ids keeps the number of lookups bounded.
  for (uint64_t at = uint64_t(typeCount) * 8; at + 8 <= payload && ids.size() < 24; at += 8)
    ids.insert(uint16_t(L::Get(body + at, L::kEntryId)));

  // 2055 is 0x0807, which shares its primary language with 1031, while 1036 has no entry in the
  // base container. Together with the flags this reaches exact, primary, neutral and failed
  // matches.
  const uint32_t languages[] = {0, 1031, 1033, 2055, 1036};
  const uint32_t flags[] = {0, kLanguageNeutralOk, kLanguagePrimaryOk, kLanguageFallbacks};
  int lookups = 0;
  for (uint16_t type : types) {
    for (uint16_t id : ids) {
      for (uint32_t language : languages) {
        for (uint32_t flag : flags) {
          ++lookups;
          ResourceEntry entry;
          const DWORD error = FindResourceEntry(c, type, id, language | flag, &entry);
          if (!kLookupCodes.count(error)) {
            *failure = Failed("FindResourceEntry", error);
            return lookups;
          }
          const uint8_t* data = nullptr;
          uint32_t size = 0;
          const DWORD dataError = FindResourceData(c, type, id, language | flag, &data, &size);
          // Success and a non-null pointer must go together, for data of size 0 as well.
          if (!kLookupCodes.count(dataError) || (dataError == 0) != (data != nullptr)) {
            *failure = Failed("FindResourceData", dataError);
            return lookups;
          }
          if (error == 0) {
            const uint8_t* entryData = ResourceEntryData(c, entry);
            // An entry can be found while its data lies outside the payload. Then both ways must
            // give null and size 0, and the loop below reads nothing.
            if (entryData != data || ResourceEntrySize(c, entry) != size) {
              *failure = "entry data and FindResourceData disagree";
              return lookups;
            }
            // The volatile sum keeps the compiler from removing the reads.
            volatile uint8_t sum = 0;
            for (uint32_t i = 0; i < size; ++i) sum = sum + data[i];  // touch every byte
          }
          wchar_t small[3], large[300];
          const DWORD s1 = LoadResourceString(c, id, language | flag, small, 3);
          const DWORD s2 = LoadResourceString(c, id, language | flag, large, 300);
          // Truncation is no error, so 3 and 300 cells must give the same code. On failure both
          // buffers must hold an empty string.
          if (!kLookupCodes.count(s1) || s1 != s2 || (s1 && (small[0] || large[0]))) {
            *failure = Failed("LoadResourceString", s1) + "/" + std::to_string(s2);
            return lookups;
          }
        }
      }
    }
    struct Walk {
      uint32_t calls = 0;
      // The callback stops at this call, counted from 0. With fewer ids the enumeration runs to
      // its end, so both endings are covered.
      uint32_t stopAt;
    } walk{0, uint32_t(random() % 8)};
    const DWORD error = EnumResourceIds(
        c, type,
        [](const uint8_t*, uint16_t, uint16_t, void* context) {
          Walk* w = static_cast<Walk*>(context);
          return w->calls++ == w->stopAt ? 0 : 1;
        },
        &walk);
    if (error != 0 && error != ERROR_INVALID_DATA && error != ERROR_RESOURCE_TYPE_NOT_FOUND &&
        error != ERROR_RESOURCE_ENUM_USER_STOP) {
      *failure = Failed("EnumResourceIds", error);
      return lookups;
    }
  }
  return lookups;
}

TEST(ResourceCorruptionTest, EveryCaseEndsInAnErrorCodeWithoutStrayReads) {
  ASSERT_EQ(RuntimeInit(), 0);
  const std::vector<uint8_t> base = BaseContainer();
  {
    // The byte after a guarded block is inaccessible.
    GuardedBytes guarded(base);
    MEMORY_BASIC_INFORMATION page{};
    ASSERT_NE(VirtualQuery(guarded.data() + guarded.size(), &page, sizeof page), 0u);
    ASSERT_EQ(page.Protect, DWORD(PAGE_NOACCESS));
  }
  std::vector<uint8_t> lzma;
  ASSERT_EQ(WrapLzma(base, &lzma), 0u);
  CorruptionRun run(kSeed);
  run.set_lzma(lzma);
  // The lookups draw from their own generator, so a change in their number does not alter the
  // damaged blocks.
  std::mt19937_64 lookupRandom(kSeed + 1);

  std::map<DWORD, int> outcomes;
  long lookups = 0;
  int failures = 0;
  // Ten failures end the run early, so a general breakdown does not flood the output.
  for (int i = 0; i < kCases && failures < 10; ++i) {
    std::string kind;
    const std::vector<uint8_t> bytes = run.MakeCase(base, &kind);
    ResourceContainerBlock block;
    DWORD error;
    {
      // The guarded input lives only for the load, so the loaded block has to stand on its own
      // during the lookups.
      GuardedBytes guarded(bytes);
      error = LoadResourceContainerFromMemory(guarded.data(), guarded.size(), &block);
    }
    ++outcomes[error];
    std::string failure;
    if (!kLoadCodes.count(error)) failure = Failed("load", error);
    // A block must be returned exactly when the load reports success.
    if (failure.empty() && (error == 0) != bool(block)) failure = "block and result disagree";
    if (failure.empty() && block) lookups += ExerciseLookups(block.get(), lookupRandom, &failure);
    if (!failure.empty()) {
      ++failures;
      ADD_FAILURE() << "case " << i << " (" << kind << "): " << failure;
    }
  }
  std::string summary;
  for (const auto& [code, count] : outcomes) {
    summary += ' ';
    summary += std::to_string(code);
    summary += ':';
    summary += std::to_string(count);
  }
  std::printf("seed 0x%llX, %d cases, outcomes%s, %ld lookups\n", (unsigned long long)kSeed, kCases, summary.c_str(),
              lookups);
  // Both sides of the checks were reached: loads that succeed on corrupt
  // structure and rejections of several kinds.
  EXPECT_GT(outcomes[0], kCases / 10);
  // A code that never occurred is added here with count 0, so the check fails as it should. The
  // summary is already built and does not show such entries.
  EXPECT_GT(outcomes[ERROR_CRC], 0);
  EXPECT_GT(outcomes[ERROR_INVALID_DATA], 0);
  RuntimeShutdown();
}

}  // namespace
}  // namespace vel
