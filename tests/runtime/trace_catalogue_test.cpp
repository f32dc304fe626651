/*
 * Checks the trace catalogue for consistency: names and codes, the order of sections, and whether
 * each format fits the arguments its row declares. A format is rendered twice and the texts must
 * agree. One rendering is a single call whose argument types are fixed at compile time, going from
 * RenderAll through RenderWhole to Sample. The other walks the format at run time in
 * RenderPiecewise and passes each conversion to FormatOne.
 */
#include "runtime/trace_catalogue_table.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "runtime/format.h"

namespace vel {
namespace {

constexpr size_t kRows = sizeof(kTraceCatalogue) / sizeof(kTraceCatalogue[0]);

// Distinct sample values, so that an argument read with the wrong size shows.
const wchar_t kText[] = L"text";
const char kNarrow[] = "narrow";
constexpr int32_t kInt32 = 0x1234567;
// Needs more than 32 bits, so a conversion that reads just 32 loses the upper digits and prints a
// different text.
constexpr int64_t kInt64 = 0x123456789ABCll;
void* const kPointer = reinterpret_cast<void*>(0xABCDEF);

// The return type differs by kind. That works because the branches discarded by if constexpr take
// no part in deducing auto. Kinds not named here get the 32-bit sample, as they do in FormatOne.
template <TraceArg A>
auto Sample() {
  if constexpr (A == TraceArg::kText) return kText;
  else if constexpr (A == TraceArg::kNarrowText) return kNarrow;
  else if constexpr (A == TraceArg::kInt64) return kInt64;
  else if constexpr (A == TraceArg::kPointer) return kPointer;
  else return kInt32;
}

// One conversion specification alone, with the sample of its kind.
std::wstring FormatOne(const std::wstring& spec, TraceArg arg) {
  switch (arg) {
    case TraceArg::kText: return FormatText(spec.c_str(), kText);
    case TraceArg::kNarrowText: return FormatText(spec.c_str(), kNarrow);
    case TraceArg::kInt64: return FormatText(spec.c_str(), kInt64);
    case TraceArg::kPointer: return FormatText(spec.c_str(), kPointer);
    default: return FormatText(spec.c_str(), kInt32);
  }
}

// The format rendered piece by piece: literal text as it is, each conversion
// on its own with the argument the catalogue says it takes.
std::wstring RenderPiecewise(const TraceCatalogueRow& row) {
  std::wstring out;
  const wchar_t* f = row.format;
  size_t arg = 0;
  while (*f) {
    if (*f != L'%') {
      out += *f++;
      continue;
    }
    // A doubled percent sign prints one and uses up no argument.
    if (f[1] == L'%') {
      out += L'%';
      f += 2;
      continue;
    }
    // Counts the flags, width and size between the percent sign and the conversion letter, then
    // adds 2 for those two characters. For %08lX the count is 3, so the piece is 5 characters
    // long.
    size_t length = wcscspn(f + 1, L"diuxXocsp") + 2;
    out += FormatOne(std::wstring(f, length), row.shape.args[arg++]);
    f += length;
  }
  return out;
}

// The format rendered in one call with one sample per argument, as a trace
// call passes them.
template <size_t Row, size_t... I>
std::wstring RenderWhole(std::index_sequence<I...>) {
  // Being constexpr lets the row's argument kinds serve as template arguments in the next
  // statement.
  constexpr const TraceCatalogueRow& row = kTraceCatalogue[Row];
  return FormatText(row.format, Sample<row.shape.args[I]>()...);
}

// The fold visits the rows in table order and keys each result by row index, leaving out sections
// and rows of other kinds. The choice is an ordinary conditional, so RenderWhole is compiled for
// the skipped rows too and their shapes must be valid as well.
template <size_t... Rows>
std::map<size_t, std::wstring> RenderAll(std::index_sequence<Rows...>) {
  std::map<size_t, std::wstring> rendered;
  ((kTraceCatalogue[Rows].section || kTraceCatalogue[Rows].kind != TraceKind::kFormat
        ? void()
        : void(rendered[Rows] =
                   RenderWhole<Rows>(std::make_index_sequence<kTraceCatalogue[Rows].shape.count>{}))),
   ...);
  return rendered;
}

TEST(TraceCatalogueTest, EveryCodeIsListedOnceAndSharedLayoutsFollowTheirCode) {
  std::set<uint32_t> codes;
  std::set<std::string> names;
  for (const TraceCatalogueRow& row : kTraceCatalogue) {
    if (row.section) continue;
    EXPECT_TRUE(names.insert(row.name).second) << row.name << " is listed twice";
    EXPECT_EQ(std::string(row.name).rfind("kTrace", 0), 0u) << row.name;
    // The facility is in the upper 16 bits: 0x70009 >> 16 is 7.
    EXPECT_EQ(row.code >> 16, 7u) << row.name << ": every code is of facility 7";
    if (row.shared) {
      // The set holds just the codes of rows already passed, so a shared row placed above the row
      // that owns its code fails.
      EXPECT_EQ(codes.count(row.code), 1u) << row.name << " shares a code that no earlier line lists";
    } else {
      EXPECT_TRUE(codes.insert(row.code).second) << row.name << ": 0x" << std::hex << row.code << " is taken";
    }
  }
}

TEST(TraceCatalogueTest, SectionsFollowTheLayeringAndAreInCodeOrder) {
  const std::string folders[] = {"runtime", "containers", "variables", "engine", "items", "ui", "setup", "cleanup"};
  // Moves forward and never back, so a section may be absent but cannot come after one that the
  // list puts later.
  size_t folder = 0;
  uint32_t previous = 0;
  ASSERT_TRUE(kTraceCatalogue[0].section);
  for (const TraceCatalogueRow& row : kTraceCatalogue) {
    if (row.section) {
      while (folder < std::size(folders) && folders[folder] != row.name) ++folder;
      ASSERT_LT(folder, std::size(folders)) << "section " << row.name << " is unknown or out of order";
      // Codes rise within a section; a new section may start lower than the previous one ended.
      previous = 0;
      continue;
    }
    EXPECT_GT(row.code, previous) << row.name << " is out of code order in section " << folders[folder];
    previous = row.code;
  }
}

TEST(TraceCatalogueTest, EveryFormatTakesTheArgumentsItsLayoutSays) {
  std::map<size_t, std::wstring> rendered = RenderAll(std::make_index_sequence<kRows>{});
  for (const auto& [index, whole] : rendered) {
    const TraceCatalogueRow& row = kTraceCatalogue[index];
    EXPECT_EQ(whole, RenderPiecewise(row)) << row.name;
    // No sample is null, so this text would mean that a string conversion read something other
    // than its argument.
    EXPECT_EQ(whole.find(L"(null)"), std::wstring::npos) << row.name;
  }
  // Without this the test would pass if no row had been rendered at all.
  EXPECT_GT(rendered.size(), 0u);
}

TEST(TraceCatalogueTest, FieldListsAreStringsSeparatedByBars) {
  for (const TraceCatalogueRow& row : kTraceCatalogue) {
    if (row.section || row.kind != TraceKind::kFields) continue;
    std::wstring expected;
    // A count of 3 expects %s|%s|%s, and a count of 0 an empty format.
    for (size_t i = 0; i < row.shape.count; ++i) expected += i ? L"|%s" : L"%s";
    EXPECT_EQ(std::wstring(row.format), expected) << row.name;
  }
}

}  // namespace
}  // namespace vel
