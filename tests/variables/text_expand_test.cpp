// The text expander: plain text, quoting, every reference kind, alternatives,
// nesting, the depth limit, bounded output, stop sets and function calls.
#include "variables/text_expand.h"

#include <string>

#include "runtime/string_buffer.h"
#include "tests/runtime/scratch_folder.h"
#include "tests/variables/variables_fixture.h"

namespace vel {
namespace {

using testing::LogCapture;
using testing::Utf8;

// Adds nothing to the base fixture but a suite name; the registry fixture further down builds on
// it.
class TextExpandTest : public testing::VariablesTest {};

struct Case {
  const wchar_t* source;
  const wchar_t* expected;
};

TEST_F(TextExpandTest, PlainTextQuotingAndLoneLessThan) {
  Symbol(L"Name", L"value");
  for (Case c : {
           Case{L"", L""},
           Case{L"plain text", L"plain text"},
           Case{L"a < b", L"a < b"},       // "<" before a blank stays, with the blank
           Case{L"a <\tb", L"a <\tb"},
           Case{L"last <", L"last <"},     // and at the end
           Case{L"x``y", L"x`y"},          // doubled backquote outside a section
           Case{L"`<Name>`", L"<Name>"},   // quoted: not expanded, no backquotes
           Case{L"`a``b`", L"a`b"},        // doubled inside a section
           Case{L"`open <Name>", L"open <Name>"},  // the end closes a section
           Case{L"<Name>", L"value"},
           Case{L"[<Name>]", L"[value]"},
           Case{L"<name>", L"value"},      // names ignore ASCII case
           Case{L"<Missing>!", L"!"},
           Case{L"<>", L""},
           Case{L"<Name", L"value"},       // the end closes a reference
       }) {
    // The source text is added to the message because a failure inside the loop would not tell
    // which case it came from.
    EXPECT_EQ(Expand(c.source), c.expected) << Utf8(c.source);
  }
}

TEST_F(TextExpandTest, AlternativesTakeTheFirstNonEmptyValue) {
  Symbol(L"Full", L"full");
  Symbol(L"Blank", L"");
  // "=" separates alternatives and "!" marks a literal. In the fourth case Blank is empty and
  // Missing does not exist; both are passed over alike, and Full wins before the literal.
  for (Case c : {
           Case{L"<Blank=!fallback>", L"fallback"},
           Case{L"<Missing=!fallback>", L"fallback"},
           Case{L"<Full=!fallback>", L"full"},
           Case{L"<Blank=Missing=Full=!x>", L"full"},
           Case{L"<!a`=`b>", L"a=b"},           // "=" enters a name only quoted
           Case{L"<!`a>b`>", L"a>b"},
           Case{L"<Blank=Missing>", L""},
       }) {
    EXPECT_EQ(Expand(c.source), c.expected) << Utf8(c.source);
  }
}

TEST_F(TextExpandTest, LaterAlternativesAreStillEvaluated) {
  // The third alternative, a function with a trace, runs even though the
  // second already gave the value.
  Symbol(L"Blank", L"");
  Symbol(L"Second", L"two");
  LogCapture log(L"alternatives");
  // 99 is not a valid system value, so the call gives no text but traces its refusal. That trace
  // line is the evidence that the function ran.
  EXPECT_EQ(Expand(L"<Blank=Second=$sysval(99, side effect)>"), L"two");
  auto traces = log.Lines(0x7A03A);
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_EQ(traces[0], "99| side effect");
}

TEST_F(TextExpandTest, NamesAndValuesNest) {
  Symbol(L"Inner", L"Target");
  Symbol(L"Target", L"reached");
  Symbol(L"Folder", L"C:\\<Sub>\\<Leaf>");
  Symbol(L"Sub", L"Program Files");
  Symbol(L"Leaf", L"<Inner>");
  Symbol(L"Raw", L"<Sub>");
  // The inner reference gives "Target", which then serves as the name of the outer one.
  EXPECT_EQ(Expand(L"<<Inner>>"), L"reached");          // a name that is a reference
  // Values are expanded on the way out: Leaf holds a reference to Inner and so gives "Target".
  // That result is plain text and is not looked up again, or the path would end in "reached".
  EXPECT_EQ(Expand(L"<Folder>"), L"C:\\Program Files\\Target");
  EXPECT_EQ(Expand(L"<?Raw>"), L"<Sub>");               // raw value, not expanded
  EXPECT_EQ(Expand(L"<!<Sub>>"), L"Program Files");     // a literal's name is expanded first
  EXPECT_EQ(Expand(L"<$strupper(<Sub>)>"), L"PROGRAM FILES");
}

TEST_F(TextExpandTest, RecursionStopsAtDepthSixtyFour) {
  Symbol(L"Self", L"<Self>");
  Symbol(L"Grow", L"x<Grow>");
  Symbol(L"Ping", L"<Pong>");
  Symbol(L"Pong", L"<Ping>");
  // The backquotes keep the reference from being expanded while the argument is scanned. The
  // function receives it as text and expands it itself, so the depth has to be carried through the
  // function call to stop the loop.
  Symbol(L"Loop", L"<$ifte(`<Loop>`,a,b)>");  // recursion through a function
  Symbol(L"Evil", L"<$eval(`<Evil>`)>");
  EXPECT_EQ(Expand(L"<Self>"), L"");
  EXPECT_EQ(Expand(L"<Ping>end"), L"");  // the abort stops the whole expansion
  // Each level writes one "x" before it goes deeper, so the length counts the levels reached. It
  // stays below 64 because a level of nesting uses up more than one step of depth. What was
  // written before the abort is kept.
  std::wstring grown = Expand(L"<Grow>");
  EXPECT_GT(grown.size(), 10u);
  EXPECT_LT(grown.size(), 64u);
  EXPECT_EQ(grown, std::wstring(grown.size(), L'x'));
  // These two have no expected text; what matters is that they return at all instead of exhausting
  // the stack.
  EXPECT_NO_FATAL_FAILURE(Expand(L"<Loop>"));
  EXPECT_NO_FATAL_FAILURE(Expand(L"<Evil>"));
  // The depth that functions inherit must be back at zero, even after an abort, or the next
  // expansion would start closer to the limit.
  EXPECT_EQ(AmbientExpandDepth(), 0);
}

TEST_F(TextExpandTest, DepthLimitSetsTheAbortFlag) {
  Symbol(L"A", L"a");
  const wchar_t* source = L"<A>rest";
  wchar_t out[32];
  const wchar_t* stop = nullptr;
  bool abort = false;
  // The reference's name is expanded one level down, at 63, which is still below the limit of 64.
  wchar_t* end = ExpandText(&db(), source, nullptr, out, BufferLast(out), &stop, nullptr, 62, &abort);
  EXPECT_FALSE(abort);
  EXPECT_EQ(std::wstring(out, end), L"arest");
  // At 63 the reference's name would be expanded at 64: the whole text aborts.
  end = ExpandText(&db(), source, nullptr, out, BufferLast(out), &stop, nullptr, 63, &abort);
  EXPECT_TRUE(abort);
  EXPECT_EQ(end, out);
  EXPECT_EQ(stop, source + 7);  // the end of the source
  // The caller has to clear the flag between calls, since one that is already set makes the
  // expander return at once.
  abort = false;
  end = ExpandText(&db(), source, nullptr, out, BufferLast(out), &stop, nullptr, kExpandDepthLimit, &abort);
  EXPECT_TRUE(abort);
  EXPECT_EQ(end, out);
  EXPECT_EQ(stop, source + 7);
  // An abort flag already set: nothing at all.
  end = ExpandText(&db(), L"text", nullptr, out, BufferLast(out), &stop, nullptr, 0, &abort);
  // The flag is still set from the call before, which is why even plain text at depth 0 gives no
  // output.
  EXPECT_EQ(end, out);
}

TEST_F(TextExpandTest, StopSetAndTrimmedEnd) {
  const wchar_t* source = L"ab  `  `  ,rest";
  wchar_t out[32];
  const wchar_t* stop = nullptr;
  wchar_t* trimmed = nullptr;
  wchar_t* end = ExpandText(&db(), source, L",)", out, BufferLast(out), &stop, &trimmed, 0, nullptr);
  // The output length is taken from the returned end pointer: two letters and three pairs of
  // blanks make eight characters.
  EXPECT_EQ(std::wstring(out, end), L"ab      ");
  EXPECT_EQ(*stop, L',');
  // Two letters, two blanks and the two quoted blanks make 6. The blanks before the quoted ones
  // stay because text follows them; just the last two lie beyond the trimmed end.
  EXPECT_EQ(trimmed, out + 6);  // quoted blanks count as text
  // A stop character inside backquotes does not stop.
  end = ExpandText(&db(), L"a`,`b,c", L",", out, BufferLast(out), &stop, nullptr, 0, nullptr);
  EXPECT_EQ(std::wstring(out, end), L"a,b");
  // The stop pointer rests on the stop character itself, not behind it, so the caller can see
  // which one ended the text.
  EXPECT_EQ(std::wstring(stop), L",c");
}

TEST_F(TextExpandTest, OutputIsCutSilentlyWhileScanningGoesOn) {
  Symbol(L"Long", std::wstring(100, L'x'));
  wchar_t out[8];
  const wchar_t* stop = nullptr;
  const wchar_t* source = L"<Long>abc,tail";
  wchar_t* end = ExpandText(&db(), source, L",", out, BufferLast(out), &stop, nullptr, 0, nullptr);
  // Eight cells take seven characters, and the returned end is the last cell, where the terminator
  // stands.
  EXPECT_EQ(end, BufferLast(out));
  EXPECT_EQ(std::wstring(out), L"xxxxxxx");
  // The stop is found in the source however little of the output fitted, so a caller can go on
  // parsing after a cut.
  EXPECT_EQ(std::wstring(stop), L",tail");
  // A null or inverted window writes nothing and still reports the stop.
  EXPECT_EQ(ExpandText(&db(), source, L",", nullptr, nullptr, &stop, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(std::wstring(stop), L",tail");
}

TEST_F(TextExpandTest, FunctionArgumentsKeepLeadingAndLoseTrailingBlanks) {
  // Arguments are split on commas in the source, not on those that come out of a value. The comma
  // from this symbol therefore reaches strsubst as its third argument and a-b-c becomes a,b,c.
  Symbol(L"Sep", L",");
  // The vercmp case tells comparison by number from comparison by text: 2 is less than 10, while
  // as text "1.2" would sort after "1.10". Its second argument also arrives with a leading blank,
  // which must not matter.
  for (Case c : {
           Case{L"[<$strtrim(  x  )>]", L"[x]"},
           Case{L"[<$ifte(1,  a  ,b)>]", L"[  a]"},
           Case{L"[<$ifte(0,a,`  b  `)>]", L"[  b  ]"},   // quoted blanks stay
           Case{L"<$strsubst(a-b-c,-,<Sep>)>", L"a,b,c"},  // an argument's value may hold ","
           Case{L"<$ifte(1,`x,y`,z)>", L"x,y"},
           Case{L"<$ifte(1,a,b,c,d,e)>", L"a"},            // extra arguments are dropped
           Case{L"<$IFTE(1,upper,x)>", L"upper"},          // function names ignore case
           Case{L"<$vercmp(1.2, 1.10)>", L"-1"},
           Case{L"<$strupper(open", L"OPEN"},               // the end closes the list
           Case{L"<$ifte(1,<$ifte(0,a,<$strupper(nested)>)>,b)>", L"NESTED"},
       }) {
    EXPECT_EQ(Expand(c.source), c.expected) << Utf8(c.source);
  }
}

TEST_F(TextExpandTest, UnknownNamesTraceAndGiveNothing) {
  LogCapture log(L"unknown");
  // The surrounding text survives, and the arguments of the unknown function vanish with it.
  // Functions and symbols are traced under separate identifiers, by bare name without "$" or
  // arguments.
  EXPECT_EQ(Expand(L"a<$nosuch(1)>b<Nobody>c"), L"abc");
  auto functions = log.Lines(0x7A03B);
  ASSERT_EQ(functions.size(), 1u);
  EXPECT_EQ(functions[0], "nosuch");
  auto symbols = log.Lines(0x7A03C);
  ASSERT_EQ(symbols.size(), 1u);
  EXPECT_EQ(symbols[0], "Nobody");
}

TEST_F(TextExpandTest, EnvironmentVariables) {
  // The environment belongs to the whole process, so the variable is removed again at the end of
  // the test.
  SetEnvironmentVariableW(L"VEL_EXPAND_TEST", L"from env");
  EXPECT_EQ(Expand(L"<%VEL_EXPAND_TEST>"), L"from env");
  EXPECT_EQ(Expand(L"<%VEL_EXPAND_MISSING=!none>"), L"none");
  // Longer than the space left: nothing.
  wchar_t out[6];
  // The value has eight characters and the buffer room for five. Unlike a symbol's value, which is
  // cut to fit, an environment value that does not fit is left out entirely.
  ExpandText(db(), L"<%VEL_EXPAND_TEST>", out, BufferLast(out));
  EXPECT_EQ(std::wstring(out), L"");
  SetEnvironmentVariableW(L"VEL_EXPAND_TEST", nullptr);
}

TEST_F(TextExpandTest, IniValuesAndFileRecords) {
  ScratchFolder folder(L"expand_ini");
  std::wstring ini = folder.Write(L"set.ini", "[Main]\r\nKey=ini value\r\n=empty key\r\n");
  Symbol(L"Ini", ini);
  // The file name may itself be a reference; question marks then separate file, section and key.
  EXPECT_EQ(Expand(L"<#<Ini>?Main?Key>"), L"ini value");
  EXPECT_EQ(Expand(L"<#<Ini>?Main?Nokey=!default>"), L"default");
  // One "?" asks for an empty key name.
  EXPECT_EQ(Expand(L"<#<Ini>?Main>"), Expand(L"<#<Ini>?Main?>"));

  RecordPtr file = CreateRecord(db(), rec::file::kTag, NewRecordId());
  Set(*file, rec::file::AuthoredName, std::wstring(L"App.exe"));
  Set(*file, rec::file::TargetPath, std::wstring(L"<NotExpanded>\\App.exe"));
  // The plain pointer is taken before the owning one is handed to InsertRecord, and is then used
  // for the file list.
  Record* raw = file.get();
  ASSERT_EQ(InsertRecord(db(), file), 0u);
  db().files.Append(raw);
  // Without a question mark the name refers to a file record. It matches whatever its case, and
  // the target path comes back as stored, with the reference in it left unexpanded.
  EXPECT_EQ(Expand(L"<#app.EXE>"), L"<NotExpanded>\\App.exe");
  EXPECT_EQ(Expand(L"<#Other.exe=!none>"), L"none");
}

TEST_F(TextExpandTest, ComponentFolders) {
  Symbol(L"PRIMARYFOLDER", L"INSTALLDIR");
  Symbol(L"INSTALLDIR", L"C:\\<Sub>");
  Symbol(L"Sub", L"Product");
  // The folder text is expanded to "INSTALLDIR", and that result is taken as a symbol name again:
  // its value C:\<Sub> then gives C:\Product. Plain expansion alone would end at "INSTALLDIR".
  Component(L"Main", L"<PRIMARYFOLDER>");
  Component(L"NoFolder", L"");
  EXPECT_EQ(Expand(L"<$Main>"), L"C:\\Product");
  EXPECT_EQ(Expand(L"<$main>"), L"C:\\Product");
  // A component without a folder and a component that does not exist both count as empty, so the
  // alternative is used.
  EXPECT_EQ(Expand(L"<$NoFolder=!none>"), L"none");
  EXPECT_EQ(Expand(L"<$Nothing=!none>"), L"none");
}

// Gives each test a key of its own under HKEY_CURRENT_USER. The process id in the name keeps test
// runs at the same time apart, and the teardown deletes the key with all its values.
class RegistryExpandTest : public TextExpandTest {
 protected:
  void SetUp() override {
    TextExpandTest::SetUp();
    key_ = L"Software\\VelVariablesTest" + std::to_wstring(GetCurrentProcessId());
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle_,
                              nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    RegCloseKey(handle_);
    RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str());
    TextExpandTest::TearDown();
  }
  // The size is in bytes and, for text, includes the terminator.
  void Put(const wchar_t* name, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(RegSetValueExW(handle_, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  }
  // The rest starts with its own backslash and may carry alternatives, since the closing ">" is
  // added after it.
  std::wstring Ref(const std::wstring& rest) { return L"<@HKEY_CURRENT_USER\\" + key_ + rest + L">"; }

  std::wstring key_;
  HKEY handle_ = nullptr;
};

TEST_F(RegistryExpandTest, ValueTypesAsText) {
  const wchar_t sz[] = L"text";
  Put(L"Sz", REG_SZ, sz, sizeof(sz));
  // A null name sets the key's default value, read below through an empty value name. Seven
  // letters and the terminator take 16 bytes.
  Put(nullptr, REG_SZ, L"default", 16);
  SetEnvironmentVariableW(L"VEL_REG_TEST", L"expanded");
  const wchar_t expand[] = L"[%VEL_REG_TEST%]";
  Put(L"Expand", REG_EXPAND_SZ, expand, sizeof(expand));
  // Above 2147483647, so reading it as a signed number would give a negative text. The 64-bit
  // number below exceeds its signed range in the same way.
  DWORD dword = 4000000000u;
  Put(L"Dword", REG_DWORD, &dword, sizeof(dword));
  DWORD big = 0x01000000;  // 1 when read big-endian
  Put(L"Big", REG_DWORD_BIG_ENDIAN, &big, sizeof(big));
  uint64_t qword = 18000000000000000000ull;
  Put(L"Qword", REG_QWORD, &qword, sizeof(qword));
  // The compiler adds one more terminator to the literal, which gives the list its required double
  // null at the end.
  const wchar_t multi[] = L"a\0bc\0";
  Put(L"Multi", REG_MULTI_SZ, multi, sizeof(multi));
  const BYTE binary[] = {0x0A, 0xFF, 0x00};
  Put(L"Binary", REG_BINARY, binary, sizeof(binary));
  Put(L"With\\Slash", REG_SZ, sz, sizeof(sz));

  EXPECT_EQ(Expand(Ref(L"\\Sz")), L"text");
  EXPECT_EQ(Expand(Ref(L"\\")), L"default");
  EXPECT_EQ(Expand(Ref(L"\\Expand")), L"[expanded]");
  EXPECT_EQ(Expand(Ref(L"\\Dword")), L"4000000000");
  EXPECT_EQ(Expand(Ref(L"\\Big")), L"1");
  EXPECT_EQ(Expand(Ref(L"\\Qword")), L"18000000000000000000");
  // The strings of the list are joined with the character 0x1F. The literal is in two parts
  // because "b" and "c" are hex digits and would be read as part of the escape.
  EXPECT_EQ(Expand(Ref(L"\\Multi")), L"a\x1F" L"bc");
  EXPECT_EQ(Expand(Ref(L"\\Binary")), L"0A FF 00 ");
  // "?|" marks where the value name starts, so the backslash inside the name is not taken for a
  // key separator.
  EXPECT_EQ(Expand(Ref(L"\\?|With\\Slash")), L"text");
  EXPECT_EQ(Expand(Ref(L"\\Missing=!none")), L"none");
  EXPECT_EQ(Expand(L"<@HKEY_NOWHERE\\Software\\x=!none>"), L"none");
  SetEnvironmentVariableW(L"VEL_REG_TEST", nullptr);
}

TEST_F(RegistryExpandTest, ViewPrefixesChooseTheView) {
  // HKLM\Software is split into views; a value only in the 64-bit view.
  std::wstring key = L"Software\\VelVariablesView" + std::to_wstring(GetCurrentProcessId());
  HKEY view64 = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                            nullptr, &view64, nullptr),
            ERROR_SUCCESS);
  const wchar_t value[] = L"sixty-four";
  RegSetValueExW(view64, L"Only\\64", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof(value));
  RegCloseKey(view64);
  std::wstring path = L"HKEY_LOCAL_MACHINE\\" + key + L"\\?|Only\\64";
  EXPECT_EQ(Expand(L"<@64:" + path + L">"), L"sixty-four");
  // Without a prefix the value in the 64-bit view is found too, while the "32:" prefix below
  // misses it.
  EXPECT_EQ(Expand(L"<@" + path + L">"), L"sixty-four");
  EXPECT_EQ(Expand(L"<@32:" + path + L"=!absent>"), L"absent");
  // HKEY_ALL_USERS follows the host's mapping.
  Put(L"Scope", REG_SZ, L"user", 10);
  // The key exists under HKEY_CURRENT_USER alone, so with the host hook unset the lookup misses it
  // and the literal is used. Once the hook returns true, the same reference finds the value.
  EXPECT_EQ(Expand(L"<@HKEY_ALL_USERS\\" + key_ + L"\\Scope=!machine>"), L"machine");
  Host().allUsersIsCurrentUser = [] { return true; };
  EXPECT_EQ(Expand(L"<@HKEY_ALL_USERS\\" + key_ + L"\\Scope=!machine>"), L"user");
  // RegDeleteKeyExW accepts a view flag, which is needed to reach this key, but deletes only keys
  // without subkeys; this one holds just a value.
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), KEY_WOW64_64KEY, 0);
}

}  // namespace
}  // namespace vel
