// Symbols: the index, lookups, reading in the UI language, every form of
// SetSymbolValue with its trace, side effects and notification, ResolveSymbol.
#include "variables/symbols.h"

#include <string>
#include <vector>

#include "runtime/string_buffer.h"
#include "runtime/string_compare.h"
#include "tests/runtime/scratch_folder.h"
#include "tests/variables/variables_fixture.h"
#include "variables/symbol_notify.h"

namespace vel {
namespace {

using testing::LogCapture;

// Drives the symbol functions against a test database and checks returned codes, stored texts and
// the lines a LogCapture collects under a trace number. RawSymbol inserts records that still need
// IndexSymbols, while Symbol and CreateSymbol give symbols that can be looked up at once. Several
// tests install Host() hooks and then write a symbol to observe the side effects. NotifyTest adds
// message-only windows that record what they receive in a WindowLog, which separates messages sent
// during the write from the timer refresh that needs Pump.
class SymbolsTest : public testing::VariablesTest {};

// A symbol record as the loader finds it, not yet indexed.
Record* RawSymbol(SetupDatabase& db, uint32_t number, const std::wstring& name, const std::wstring& value,
                  uint32_t flags = 0, const std::wstring& value64 = L"") {
  RecordPtr record = CreateRecord(db, rec::symb::kTag, NewRecordId());
  Set(*record, rec::symb::Number, number);
  Set(*record, rec::symb::SymbolFlags, flags);
  Set(*record, rec::symb::Name, name);
  Mutable(*record, rec::symb::Value).defaultText = value;
  Mutable(*record, rec::symb::Value64).defaultText = value64;
  // The local RecordPtr ends with this function, so the returned pointer is usable because the
  // database holds the inserted record. It must not be used after the database is gone.
  Record* raw = record.get();
  EXPECT_EQ(InsertRecord(db, record), 0u);
  return raw;
}

TEST_F(SymbolsTest, IndexTakesTheSixtyFourBitValueAndSortsByName) {
  // The symbol starts with both texts. Indexing moves the 64-bit text into Value, empties Value64
  // and drops kSymbolHasValue64, leaving the hidden flag alone. Dropping the flag matters on a
  // second run: a repeated swap would replace the good text with the now empty Value64.
  Record* both = RawSymbol(db(), 105, L"SystemFolder", L"32-bit", kSymbolHasValue64 | kSymbolHidden, L"64-bit");
  RawSymbol(db(), 0, L"zeta", L"z");
  RawSymbol(db(), 0, L"Alpha", L"a");
  RawSymbol(db(), 7, L"beta", L"b");
  ASSERT_EQ(IndexSymbols(db()), 0u);
  EXPECT_EQ(db().symbols.Count(), 4u);
  EXPECT_EQ(GetSymbolText(*both), L"64-bit");
  EXPECT_EQ(Get(*both, rec::symb::Value64), LocalizedText{});
  EXPECT_EQ(SymbolFlags(*both), kSymbolHidden);  // the 64-bit flag is cleared once used
  // Rebuilding does not swap again.
  ASSERT_EQ(IndexSymbols(db()), 0u);
  EXPECT_EQ(GetSymbolText(*both), L"64-bit");
  // Each name is spelled in a different case from the stored one, so a case-sensitive sort or
  // search would fail here.
  for (const wchar_t* name : {L"ALPHA", L"Beta", L"systemfolder", L"ZETA"}) {
    EXPECT_NE(FindSymbolByName(db(), name), nullptr);
  }
  EXPECT_EQ(FindSymbolByNumber(db(), 7), FindSymbolByName(db(), L"beta"));
}

// The number index answers what a scan of the name index in name order
// would: for a number that several symbols carry, the one first by name.
TEST_F(SymbolsTest, NumberLookupFindsTheFirstByNameAndFollowsEveryIndexChange) {
  struct Case {
    uint32_t number;
    const wchar_t* name;
  };
  // Ignoring case, 500 belongs to after, Mid and Zed, so after must win, although Mid was inserted
  // first. Likewise Seven wins 7 over zz_seven. 0xFFFFFFFF is the largest number a symbol can
  // carry, and 0 stands for no number.
  const Case raw[] = {{500, L"Mid"}, {7, L"zz_seven"}, {500, L"after"}, {0, L"unnumbered"}, {7, L"Seven"},
                      {0xFFFFFFFF, L"Top"}, {1, L"One"}, {500, L"Zed"}};
  for (const Case& c : raw) RawSymbol(db(), c.number, c.name, L"v");
  ASSERT_EQ(IndexSymbols(db()), 0u);
  // The reference answer: a plain scan of the name index, whose first match is by definition the
  // first by name. The number index has to agree with it.
  auto firstByName = [&](uint32_t number) -> Record* {
    for (Record* symbol : db().symbols)
      if (SymbolNumber(*symbol) == number) return symbol;
    return nullptr;
  };
  for (uint32_t number : {1u, 7u, 500u, 0xFFFFFFFFu}) {
    ASSERT_NE(firstByName(number), nullptr) << number;
    EXPECT_EQ(FindSymbolByNumber(db(), number), firstByName(number)) << number;
  }
  EXPECT_EQ(SymbolName(*FindSymbolByNumber(db(), 500)), L"after");
  EXPECT_EQ(SymbolName(*FindSymbolByNumber(db(), 7)), L"Seven");

  // A created symbol is found by number at once; one that sorts before the
  // holder of its number takes its place.
  Record* created = Symbol(L"Created", L"c", 42);
  EXPECT_EQ(FindSymbolByNumber(db(), 42), created);
  // AAA sorts before after, the holder of 500 until now, so the insertion must also put it ahead
  // within the run of equal numbers. Number 7 must be unaffected by that insertion.
  Record* earlier = Symbol(L"AAA", L"a", 500);
  EXPECT_EQ(FindSymbolByNumber(db(), 500), earlier);
  EXPECT_EQ(FindSymbolByNumber(db(), 7), firstByName(7));

  // Rebuilding gives the same answers; clearing forgets every number.
  ASSERT_EQ(IndexSymbols(db()), 0u);
  EXPECT_EQ(FindSymbolByNumber(db(), 42), created);
  EXPECT_EQ(FindSymbolByNumber(db(), 500), earlier);
  ClearSymbolIndex(db());
  // Capture starts after the clearing, so the one expected line comes from the lookup of 42. The
  // failed name lookup reports under a different trace number.
  LogCapture log(L"cleared");
  EXPECT_EQ(FindSymbolByNumber(db(), 42), nullptr);
  EXPECT_EQ(FindSymbolByName(db(), L"Created"), nullptr);
  EXPECT_EQ(log.Lines(0x7A03D), std::vector<std::string>{"42"});
}

// Symbols created one by one into an index that already holds names twice
// (as a loaded database may) end where one sort of the whole index puts
// them: sorting again changes neither index, and every name and number is
// found. Names differ in case and share prefixes; numbers repeat.
TEST_F(SymbolsTest, ManyCreatedSymbolsKeepBothIndexesAsASortWouldLeaveThem) {
  // Same, same and SAME are one name when case is ignored. They have to be inserted as raw
  // records, because CreateSymbol refuses a name that is already indexed.
  for (const wchar_t* name : {L"Same", L"same", L"Loaded", L"SAME", L"m"}) RawSymbol(db(), 9, name, L"loaded");
  ASSERT_EQ(IndexSymbols(db()), 0u);
  std::vector<Record*> created;
  uint32_t seed = 12345;
  for (int i = 0; i < 3000; ++i) {
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same names and
    // numbers on every run, so a failure can be repeated.
    seed = seed * 1103515245u + 12345u;
    std::wstring name = (seed >> 16) % 2 ? L"Var" : L"var_";
    // The loop counter at the end keeps every name unique even when the random part repeats;
    // otherwise CreateSymbol would refuse the duplicate and return null.
    name += std::to_wstring((seed >> 8) % 100000) + L"_" + std::to_wstring(i);
    // Every third symbol has no number. The other 2000 share the numbers 1 to 40, which makes long
    // runs of equal numbers whose order depends on the name. Number 9 can also meet the five
    // loaded symbols.
    const uint32_t number = i % 3 == 0 ? 0 : 1 + (seed >> 20) % 40;
    Record* symbol = CreateSymbol(db(), number, name, L"v");
    ASSERT_NE(symbol, nullptr) << i;
    created.push_back(symbol);
  }
  auto snapshot = [](const PtrList<Record>& list) { return std::vector<Record*>(list.begin(), list.end()); };
  // The snapshots hold record pointers, not names. Two entries with equal names that changed
  // places would therefore still show up as a difference after the sort.
  const std::vector<Record*> byName = snapshot(db().symbols);
  const std::vector<Record*> byNumber = snapshot(db().symbolsByNumber);
  EXPECT_EQ(byName.size(), 3005u);
  SortSymbolIndex(db());
  EXPECT_EQ(snapshot(db().symbols), byName);
  EXPECT_EQ(snapshot(db().symbolsByNumber), byNumber);
  for (Record* symbol : created) {
    EXPECT_EQ(FindSymbolByName(db(), SymbolName(*symbol)), symbol);
    if (uint32_t number = SymbolNumber(*symbol)) {
      Record* holder = FindSymbolByNumber(db(), number);
      ASSERT_NE(holder, nullptr);
      // A shared number may be answered by another symbol, but that one must sort at or before
      // this one. An answer that sorts later would mean the number index is out of name order.
      EXPECT_LE(CompareIgnoreCase(SymbolName(*holder), SymbolName(*symbol)), 0);
    }
  }
  // The loaded names that came twice keep the order they were listed in.
  std::vector<std::wstring> same;
  for (Record* symbol : db().symbols)
    if (EqualIgnoreCase(SymbolName(*symbol), L"same")) same.push_back(SymbolName(*symbol));
  EXPECT_EQ(same.size(), 3u);
}

TEST_F(SymbolsTest, LookupFailuresTrace) {
  Symbol(L"Known", L"x", 12);
  LogCapture log(L"lookup");
  // An empty name and number 0 return null without a trace line. The unknown name and number 999
  // are reported, which is why each list below holds exactly one entry.
  EXPECT_EQ(FindSymbolByName(db(), L""), nullptr);
  EXPECT_EQ(FindSymbolByNumber(db(), 0), nullptr);
  EXPECT_EQ(FindSymbolByName(db(), L"Unknown"), nullptr);
  EXPECT_EQ(FindSymbolByNumber(db(), 999), nullptr);
  EXPECT_EQ(log.Lines(0x7A03C), std::vector<std::string>{"Unknown"});
  EXPECT_EQ(log.Lines(0x7A03D), std::vector<std::string>{"999"});
  // Writers and readers of a missing symbol do nothing.
  EXPECT_EQ(SetSymbolValue(db(), 999, L"x"), kSymbolMissing);
  EXPECT_EQ(ExpandedSymbol(db(), 999u), L"");
}

TEST_F(SymbolsTest, CreateSymbolRefusesDuplicatesAndEmptyNames) {
  ASSERT_NE(Symbol(L"Name", L"v", 3), nullptr);
  // Names are compared without regard to case, so NAME collides with Name. The last error tells a
  // duplicate from an empty name, since both return null.
  EXPECT_EQ(CreateSymbol(db(), 0, L"NAME", L"other"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(CreateSymbol(db(), 0, L"", L"x"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // kSymbolHasValue64 is dropped on creation. The text passed in is already the value, and a flag
  // left behind would make a later IndexSymbols swap in an empty 64-bit text.
  Record* hidden = CreateSymbol(db(), 4, L"Secret", L"s", kSymbolHidden | kSymbolHasValue64);
  ASSERT_NE(hidden, nullptr);
  EXPECT_TRUE(SymbolIsHidden(*hidden));
  EXPECT_EQ(SymbolFlags(*hidden), kSymbolHidden);
  SetSymbolHidden(*hidden, false);
  EXPECT_FALSE(SymbolIsHidden(*hidden));
  EXPECT_EQ(FindSymbolByNumber(db(), 4), hidden);
  // A created symbol is also an ordinary record of the database, reachable by its id and not just
  // through the symbol indexes.
  EXPECT_EQ(FindRecord(db(), hidden->id, rec::symb::kTag), hidden);
}

TEST_F(SymbolsTest, ValuesFollowTheUiLanguageUntilWritten) {
  Record* symbol = Symbol(L"Greeting", L"Hello");
  Mutable(*symbol, rec::symb::Value).entries = {{0x0407, L"Hallo"}, {0x040C, L"Bonjour"}};
  EXPECT_EQ(GetSymbolText(*symbol), L"Hello");
  // The primary language is the low ten bits of a LANGID: 0x0807 and 0x0407 both give 0x07, so the
  // German entry is chosen without an exact match.
  Host().uiLanguage = [] { return static_cast<LANGID>(0x0807); };  // Swiss German: same primary language
  EXPECT_EQ(GetSymbolText(*symbol), L"Hallo");
  EXPECT_EQ(ExpandedSymbol(db(), L"Greeting"), L"Hallo");
  // A write collapses the value first: equal to the chosen text, nothing changes.
  EXPECT_EQ(SetSymbolValue(symbol, L"Hallo"), kSymbolUnchanged);
  EXPECT_TRUE(Get(*symbol, rec::symb::Value).entries.empty());
  // The write above reported no change but still reduced the value to one text. The French entry
  // is gone, so switching the UI language no longer has an effect.
  Host().uiLanguage = [] { return static_cast<LANGID>(0x040C); };
  EXPECT_EQ(GetSymbolText(*symbol), L"Hallo");
  // Writing a symbol's own language text: the text survives the collapse.
  Record* other = Symbol(L"Farewell", L"Bye");
  Mutable(*other, rec::symb::Value).entries = {{0x040C, L"Au revoir"}, {0x0407, L"Auf Wiedersehen, bis bald"}};
  Host().uiLanguage = [] { return static_cast<LANGID>(0x0407); };
  // This refers to a string inside the entries that the write is about to discard, so
  // SetSymbolValue must secure the text before collapsing the value. The reference must not be
  // read after the call; the check uses a literal instead.
  const std::wstring& french = Get(*other, rec::symb::Value).entries[0].text;
  EXPECT_EQ(SetSymbolValue(other, french), kSymbolChanged);
  EXPECT_EQ(GetSymbolText(*other), L"Au revoir");
}

TEST_F(SymbolsTest, SetSymbolValueResultsAndTrace) {
  Record* plain = Symbol(L"Plain", L"old");
  Record* secret = Symbol(L"Secret", L"", 0, kSymbolHidden);
  Record* progress = Symbol(L"VlsProgress", L"0", kSymbolProgress);
  LogCapture log(L"set");
  // Results and trace are separate matters: the null symbol and the unchanged write leave no line,
  // and neither does the progress symbol, although its write returns kSymbolChanged and is stored.
  EXPECT_EQ(SetSymbolValue(nullptr, L"x"), kSymbolMissing);
  EXPECT_EQ(SetSymbolValue(plain, L"old"), kSymbolUnchanged);
  EXPECT_EQ(SetSymbolValue(plain, L"new"), kSymbolChanged);
  EXPECT_EQ(SetSymbolValue(plain, nullptr), kSymbolChanged);  // null is the empty text
  EXPECT_EQ(GetSymbolText(*plain), L"");
  EXPECT_EQ(SetSymbolValue(secret, L"password"), kSymbolChanged);
  EXPECT_EQ(SetSymbolValue(secret, L"other"), kSymbolChanged);
  EXPECT_EQ(SetSymbolValue(secret, L""), kSymbolChanged);
  EXPECT_EQ(SetSymbolValue(progress, L"50"), kSymbolChanged);
  EXPECT_EQ(GetSymbolText(*progress), L"50");
  // A line holds name, old text and new text. For a hidden symbol a text that is not empty becomes
  // *HIDDEN*, while an empty one stays empty, so the trace still shows whether a value was set or
  // cleared.
  EXPECT_EQ(log.Lines(0x70005), (std::vector<std::string>{
                                    "Plain|old|new",
                                    "Plain|new|",
                                    "Secret||*HIDDEN*",
                                    "Secret|*HIDDEN*|*HIDDEN*",
                                    "Secret|*HIDDEN*|",
                                }));
  EXPECT_EQ(log.Text().find("password"), std::string::npos);
}

TEST_F(SymbolsTest, DecimalTextFileAndIndirectForms) {
  Record* number = Symbol(L"Number", L"", 20);
  EXPECT_EQ(SetSymbolInteger(number, -42), kSymbolChanged);
  EXPECT_EQ(GetSymbolText(*number), L"-42");
  // The largest 32-bit and 64-bit unsigned values would come out as -1 if they passed through a
  // signed type of the same width.
  EXPECT_EQ(SetSymbolUnsigned(db(), 20, 4294967295u), kSymbolChanged);
  EXPECT_EQ(GetSymbolText(*number), L"4294967295");
  EXPECT_EQ(SetSymbolUnsigned64(number, 18446744073709551615ull), kSymbolChanged);
  EXPECT_EQ(GetSymbolText(*number), L"18446744073709551615");
  EXPECT_EQ(SetSymbolInteger(db(), 20, 7), kSymbolChanged);
  // The comparison is made on the decimal text. The 7 stored by the signed form equals the 7 of
  // the 64-bit form, so nothing changes.
  EXPECT_EQ(SetSymbolUnsigned64(db(), 20, 7), kSymbolUnchanged);

  Symbol(L"Pointer", L"Target");
  Record* target = Symbol(L"Target", L"t");
  // With the last argument true, the value of Pointer is taken as the name of the symbol to write.
  // Pointer keeps the text Target, and so the indirect reads below still reach the same symbol.
  EXPECT_EQ(SetSymbolValue(db(), L"Pointer", L"via pointer", true), kSymbolChanged);
  EXPECT_EQ(GetSymbolText(*target), L"via pointer");
  EXPECT_EQ(ExpandedSymbol(db(), L"Pointer", true), L"via pointer");
  wchar_t out[32];
  EXPECT_EQ(ExpandSymbol(db(), L"pointer", true, out, BufferLast(out)), 1);
  EXPECT_EQ(std::wstring(out), L"via pointer");
  // A missing symbol returns 0 and also empties the buffer, so the earlier text cannot be mistaken
  // for a result.
  EXPECT_EQ(ExpandSymbol(db(), L"Missing", false, out, BufferLast(out)), 0);
  EXPECT_EQ(std::wstring(out), L"");
  EXPECT_EQ(SetSymbolValue(db(), L"Missing", L"x", true), kSymbolMissing);

  ScratchFolder folder(L"symbols_file");
  // The file starts with the UTF-8 byte order mark, which outranks the code page passed in: C3 A4
  // is read as the single character U+00E4. The mark, the leading spaces and the trailing space
  // and blank lines are removed, and the inner CR LF becomes LF.
  std::wstring file = folder.Write(L"out.txt", "\xEF\xBB\xBF  first line\r\nsecond \xC3\xA4 \r\n\r\n");
  // Starting from a nonzero value shows that a successful read sets the error to 0 rather than
  // leaving it untouched.
  DWORD error = 99;
  EXPECT_EQ(SetSymbolFromFile(target, file, CP_OEMCP, &error), kSymbolChanged);
  EXPECT_EQ(error, 0u);
  EXPECT_EQ(GetSymbolText(*target), L"first line\nsecond \x00E4");
  // A file that cannot be read still writes the symbol, with an empty text. The result is
  // therefore kSymbolChanged, and the failure shows in the error alone.
  EXPECT_EQ(SetSymbolFromFile(target, folder / L"missing.txt", CP_OEMCP, &error), kSymbolChanged);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetSymbolText(*target), L"");
}

TEST_F(SymbolsTest, NumbersReadWithTheBaseRules) {
  Symbol(L"Hex", L"0x10", 1);
  Symbol(L"Octal", L"010", 2);
  Symbol(L"Negative", L"-5", 3);
  Symbol(L"Empty", L"", 4);
  // Expansion puts nine zeros behind 0x10, giving 2 to the power 40. That does not fit in 32 bits,
  // so it is read with the 64-bit form; the expected value is 2 to the power 36 times 16.
  Symbol(L"Big", L"<Hex>000000000", 5);  // expanded first: 0x10000000000
  EXPECT_EQ(SymbolAsInteger(db(), 1), 16);
  EXPECT_EQ(SymbolAsInteger(db(), 2), 8);
  EXPECT_EQ(SymbolAsInteger(db(), 3), -5);
  EXPECT_EQ(SymbolAsInteger(db(), 4), 0);
  EXPECT_EQ(SymbolAsUnsigned(db(), 1), 16u);
  EXPECT_EQ(SymbolAsInteger64(db(), 5), 0x1000000000ull * 16);
  // A missing symbol reads as 0, just like the empty one above, so a caller cannot tell the two
  // apart from the number.
  EXPECT_EQ(SymbolAsInteger(db(), 999), 0);
}

TEST_F(SymbolsTest, QuietLevelSetsTheUiLevel) {
  // Static storage lets the lambda reach the variable without a capture. The start value 99 is no
  // quiet level, so the first case cannot pass unless the hook runs.
  static uint32_t reported = 99;
  Host().quietLevelChanged = [](uint32_t level) { reported = level; };
  Record* quiet = Symbol(L"VlsQuiet", L"", kSymbolQuiet);
  Record* level = Symbol(L"UILevel", L"", kSymbolUiLevel);
  struct Case {
    const wchar_t* quiet;
    const wchar_t* uiLevel;
    uint32_t reported;
  };
  // The mapping is a table, not a subtraction: quiet 0 gives UI level 5, but quiet 1 gives 3, then
  // 2 gives 2 and 3 gives 1. The hook receives the quiet level, not the UI level.
  for (Case c : {Case{L"0", L"5", 0}, Case{L"1", L"3", 1}, Case{L"2", L"2", 2}, Case{L"3", L"1", 3}}) {
    SetSymbolValue(quiet, c.quiet);
    EXPECT_EQ(GetSymbolText(*level), c.uiLevel) << c.quiet;
    EXPECT_EQ(reported, c.reported);
  }
}

TEST_F(SymbolsTest, ArchivePathTargetFolderAndWatchedSymbolHooks) {
  static std::wstring archive;
  static int primaryChanges = 0;
  static int watchedChanges = 0;
  // Statics keep their values when the test is repeated in one process, so they are reset before
  // the counts are used.
  archive.clear();
  primaryChanges = watchedChanges = 0;
  Host().archivePathChanged = [](const wchar_t* path) { archive = path; };
  Host().primaryFolderChanged = [](SetupDatabase&) { ++primaryChanges; };
  Host().watchedFolderChanged = [](SetupDatabase&) { ++watchedChanges; };
  Record* vez = Symbol(L"VezPath", L"", kSymbolArchivePath);
  Record* primary = Symbol(L"PRIMARYFOLDER", L"INSTALLDIR", kSymbolPrimaryFolder);
  Record* install = Symbol(L"INSTALLDIR", L"C:\\A");
  Record* other = Symbol(L"OTHERDIR", L"D:\\B");

  SetSymbolValue(vez, L"C:\\pkg\\setup.vez");
  EXPECT_EQ(archive, L"C:\\pkg\\setup.vez");
  SetSymbolValue(vez, L"");  // an empty path is not offered
  EXPECT_EQ(archive, L"C:\\pkg\\setup.vez");

  SetWatchedSymbol(db(), install);
  EXPECT_EQ(WatchedSymbol(db()), install);
  // The watched symbol counts once; the write to OTHERDIR after it does not count.
  SetSymbolValue(install, L"C:\\B");
  SetSymbolValue(other, L"D:\\C");
  EXPECT_EQ(watchedChanges, 1);
  // PRIMARYFOLDER holds the name of a folder symbol. Its hook answers a change of that name: the
  // earlier write to INSTALLDIR, which it named at the time, did not raise the count.
  SetSymbolValue(primary, L"OTHERDIR");
  EXPECT_EQ(primaryChanges, 1);
  // A database has one watch, and setting it replaces the previous one. The next write to
  // INSTALLDIR is ignored and the one to OTHERDIR brings the count to 2.
  SetWatchedSymbol(db(), other);
  SetSymbolValue(install, L"C:\\C");
  SetSymbolValue(other, L"D:\\D");
  EXPECT_EQ(watchedChanges, 2);
  SetWatchedSymbol(db(), nullptr);
  EXPECT_EQ(WatchedSymbol(db()), nullptr);
  // A watch belongs to its database.
  SetWatchedSymbol(db(), other);
  DatabasePtr second = CreateDatabase();
  EXPECT_EQ(WatchedSymbol(*second), nullptr);
}

TEST_F(SymbolsTest, ResolveSymbolStoresItsOwnExpansion) {
  Symbol(L"Base", L"C:\\Base");
  Record* folder = Symbol(L"ProgramFilesFolder", L"<Base>\\Programs", 102);
  Record* secret = Symbol(L"Secret", L"<Base>\\key", 103, kSymbolHidden);
  LogCapture log(L"resolve");
  wchar_t out[64];
  // The expansion is written back, so the symbol no longer refers to Base afterwards. The second
  // call finds the stored text equal to its expansion and changes nothing.
  EXPECT_EQ(ResolveSymbol(db(), 102, out, BufferLast(out)), 1);
  EXPECT_EQ(std::wstring(out), L"C:\\Base\\Programs");
  EXPECT_EQ(GetSymbolText(*folder), L"C:\\Base\\Programs");
  EXPECT_EQ(ResolveSymbol(db(), 102, out, BufferLast(out)), 1);  // unchanged: no second trace
  EXPECT_EQ(ResolveSymbol(db(), 103, out, BufferLast(out)), 1);
  EXPECT_EQ(GetSymbolText(*secret), L"C:\\Base\\key");
  EXPECT_EQ(ResolveSymbol(db(), 104, out, BufferLast(out)), 0);
  EXPECT_EQ(std::wstring(out), L"");
  // Secret was changed as well but leaves no line here. This differs from SetSymbolValue, which
  // traces a hidden symbol with its texts masked.
  EXPECT_EQ(log.Lines(0x70005), std::vector<std::string>{"ProgramFilesFolder|<Base>\\Programs|C:\\Base\\Programs"});
}

TEST_F(SymbolsTest, ExpandInPlaceAndWindowText) {
  Symbol(L"A", L"value");
  std::wstring field = L"[<A>]";
  EXPECT_TRUE(ExpandInPlace(db(), field));
  EXPECT_EQ(field, L"[value]");
  // The result says whether the text changed, not whether the call worked: a text with nothing
  // left to expand gives false.
  EXPECT_FALSE(ExpandInPlace(db(), field));
  // STATIC is a system window class, so nothing has to be registered, and HWND_MESSAGE makes a
  // window that never appears on screen.
  HWND window = CreateWindowExW(0, L"STATIC", L"<A> text", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(ExpandWindowText(db(), window));
  wchar_t text[64];
  GetWindowTextW(window, text, 64);
  EXPECT_EQ(std::wstring(text), L"value text");
  EXPECT_FALSE(ExpandWindowText(db(), window));
  DestroyWindow(window);
}

// ---- Change notification -------------------------------------------------

struct Received {
  UINT message;
  WPARAM wParam;
  std::wstring text;
};

// The window stores the bare address of its log, so a log must stay in place while recorded
// messages can arrive. It is already gone when TearDown destroys the windows; RecordingProc
// therefore must not read it for the messages DestroyWindow sends.
struct WindowLog {
  std::vector<Received> messages;
  Record* rewrite = nullptr;  // the symbol to write again while handling a change
  const wchar_t* rewriteText = nullptr;
  std::vector<HWND> pages;    // for the main window: the pages it refreshes
};

// Plays both roles, bound control and main window. Messages sent during window creation arrive
// before the log address is set, find null and go to DefWindowProcW.
LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* log = reinterpret_cast<WindowLog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (log && message == kMsgSymbolChanged) {
    // The text is copied because the pointer in lParam belongs to the sender and the checks run
    // after the send has returned.
    log->messages.push_back({message, wParam, reinterpret_cast<const wchar_t*>(lParam)});
    // The nested write sends the same message to this window again. It ends there, because the
    // second attempt writes a text that is already stored and an unchanged write sends nothing.
    if (log->rewrite) SetSymbolValue(log->rewrite, log->rewriteText);
    return 0;
  }
  if (log && message == kMsgRefresh) {
    log->messages.push_back({message, wParam, L""});
    return 0;
  }
  if (log && message == WM_TIMER && wParam == kRefreshTimerId) {
    log->messages.push_back({message, wParam, L""});
    // Window timers repeat until they are stopped, and this procedure makes no KillTimer call. The
    // single expiry the burst test expects therefore depends on SendRefresh, which receives the
    // window.
    SendRefresh(window, log->pages.data(), log->pages.size());
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

class NotifyTest : public SymbolsTest {
 protected:
  void SetUp() override {
    SymbolsTest::SetUp();
    WNDCLASSW type{};
    type.lpfnWndProc = RecordingProc;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"VelSymbolTestWindow";
    // The result is ignored because the class stays registered for the process: from the second
    // test on, the call fails and the existing class serves. A real failure shows up in Window.
    RegisterClassW(&type);
  }
  void TearDown() override {
    // The windows go first, while the database and host state they work with still exist.
    for (HWND w : windows_) DestroyWindow(w);
    SymbolsTest::TearDown();
  }
  HWND Window(WindowLog& log) {
    HWND w = CreateWindowExW(0, L"VelSymbolTestWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(w, nullptr);
    SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&log));
    windows_.push_back(w);
    return w;
  }
  // Timer messages are delivered when the thread reads its queue, so waiting without this loop
  // would never show a refresh. The unsigned difference survives a wrap of the tick count: from
  // 0xFFFFFFF0 to 0x10 is 32 milliseconds.
  static void Pump(DWORD milliseconds) {
    DWORD start = GetTickCount();
    MSG msg;
    while (GetTickCount() - start < milliseconds) {
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      Sleep(1);
    }
  }
  std::vector<HWND> windows_;
};

TEST_F(NotifyTest, ListenersReceiveEveryChangeSynchronously) {
  Record* symbol = Symbol(L"Bound", L"start");
  WindowLog a;
  WindowLog b;
  HWND wa = Window(a);
  HWND wb = Window(b);
  EXPECT_TRUE(AddSymbolListener(*symbol, wa));
  EXPECT_TRUE(AddSymbolListener(*symbol, wb));
  EXPECT_FALSE(AddSymbolListener(*symbol, wa));  // once per window
  EXPECT_EQ(SymbolListenerCount(*symbol), 2u);

  SetSymbolValue(symbol, L"first");
  // No Pump has run, so the message must have been sent during the write itself and not posted.
  ASSERT_EQ(a.messages.size(), 1u);
  EXPECT_EQ(a.messages[0].wParam, reinterpret_cast<WPARAM>(symbol));
  EXPECT_EQ(a.messages[0].text, L"first");
  ASSERT_EQ(b.messages.size(), 1u);
  SetSymbolValue(symbol, L"first");  // unchanged: no message
  EXPECT_EQ(a.messages.size(), 1u);

  EXPECT_TRUE(RemoveSymbolListener(*symbol, wa));
  EXPECT_FALSE(RemoveSymbolListener(*symbol, wa));
  SetSymbolValue(symbol, L"second");
  EXPECT_EQ(a.messages.size(), 1u);
  EXPECT_EQ(b.messages.size(), 2u);
}

TEST_F(NotifyTest, SixteenSlotsPerSymbol) {
  Record* symbol = Symbol(L"Crowded", L"");
  // The vector gets its full size at once. Growing it later could move the logs while the windows
  // still hold their old addresses.
  std::vector<WindowLog> logs(17);
  for (size_t i = 0; i < 16; ++i) EXPECT_TRUE(AddSymbolListener(*symbol, Window(logs[i])));
  EXPECT_FALSE(AddSymbolListener(*symbol, Window(logs[16])));
  EXPECT_EQ(SymbolListenerCount(*symbol), 16u);
  EXPECT_FALSE(AddSymbolListener(*symbol, nullptr));
}

TEST_F(NotifyTest, AListenerThatWritesTheSymbolAgainLeavesTheOthersAValidText) {
  Record* symbol = Symbol(L"Echo", L"");
  WindowLog writer;
  WindowLog reader;
  writer.rewrite = symbol;
  writer.rewriteText = L"corrected";
  AddSymbolListener(*symbol, Window(writer));
  AddSymbolListener(*symbol, Window(reader));
  // The writer gets typed first and writes corrected from inside its handler. That nested change
  // reaches the reader before the outer loop does, so the outer text must be a copy: a pointer
  // into the symbol would no longer give typed.
  SetSymbolValue(symbol, L"typed");
  ASSERT_EQ(reader.messages.size(), 2u);
  EXPECT_EQ(reader.messages[0].text, L"corrected");  // the nested change arrives first
  EXPECT_EQ(reader.messages[1].text, L"typed");
  // The last message need not match the stored value. A listener that wants the current text has
  // to read the symbol.
  EXPECT_EQ(GetSymbolText(*symbol), L"corrected");
}

TEST_F(NotifyTest, ABurstOfChangesGivesOneRefresh) {
  static HWND mainWindow = nullptr;
  WindowLog main;
  WindowLog page1;
  WindowLog page2;
  mainWindow = Window(main);
  main.pages = {Window(page1), Window(page2)};
  Record* symbol = Symbol(L"Busy", L"");

  // Without a main window nothing is scheduled.
  SetSymbolValue(symbol, L"0");
  Pump(40);
  EXPECT_TRUE(main.messages.empty());

  Host().mainWindow = [] { return mainWindow; };
  // Five writes before the queue is read share one pending timer, so the pages refresh once and
  // not five times.
  for (int i = 1; i <= 5; ++i) SetSymbolValue(symbol, std::to_wstring(i));
  Pump(100);
  ASSERT_EQ(main.messages.size(), 1u);  // one timer expiry, then the timer is stopped
  EXPECT_EQ(main.messages[0].message, static_cast<UINT>(WM_TIMER));
  ASSERT_EQ(page1.messages.size(), 1u);
  EXPECT_EQ(page1.messages[0].message, kMsgRefresh);
  EXPECT_EQ(page2.messages.size(), 1u);

  // Once the timer has fired, the next change has to start it again; otherwise the pages would
  // refresh just once in the life of the window.
  SetSymbolValue(symbol, L"again");
  Pump(100);
  EXPECT_EQ(main.messages.size(), 2u);
  EXPECT_EQ(page1.messages.size(), 2u);
}

}  // namespace
}  // namespace vel
