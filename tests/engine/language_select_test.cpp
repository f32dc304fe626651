// The language of the run: the choice among the offered languages, the
// language dialog, and what SelectUiLanguage hands to the setup core.
#include "engine/language_select.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/product_records.h"
#include "engine_fixture.h"

namespace vel::testing {
namespace {

// Registered during static initialization, before the tests run. GoogleTest takes ownership of the
// environment, so it is not deleted here.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

// Records what the dialog hook was given and holds what it will return. The count keeps growing
// until a test assigns a new DialogCall.
struct DialogCall {
  int calls = 0;
  Record* preselected = nullptr;
  Record* answer = nullptr;  // null: the dialog was cancelled
};
// TestDialog is a plain function and cannot see the fixture, so it reaches the running test's
// dialog_ through this pointer. SetUp sets it, and calling the hook while it is null would crash.
DialogCall* g_dialog = nullptr;

Record* TestDialog(SetupDatabase&, Record* preselected) {
  ++g_dialog->calls;
  g_dialog->preselected = preselected;
  return g_dialog->answer;
}

// Serves the uiLanguageChosen hook in the same way, pointing at the running test's chosen_.
std::vector<UiLanguageChoice>* g_chosen = nullptr;

class LanguageSelect : public EngineTest {
 protected:
  void SetUp() override {
    // Has to come first: the base replaces the whole ProductHost and would wipe out hooks set
    // before it.
    EngineTest::SetUp();
    g_dialog = &dialog_;
    g_chosen = &chosen_;
    CurrentProductHost().languageDialog = TestDialog;
    CurrentProductHost().uiLanguageChosen = [](const UiLanguageChoice& choice) { g_chosen->push_back(choice); };
    CurrentProductHost().systemLanguage = 0x0409;
    CurrentProductHost().userLanguage = 0x0409;
  }
  void TearDown() override {
    g_dialog = nullptr;
    g_chosen = nullptr;
    EngineTest::TearDown();
  }
  // The offered list in this order (indexing would give the table's order).
  std::vector<Record*> Offer(const std::vector<std::pair<LANGID, uint32_t>>& languages) {
    std::vector<Record*> records;
    for (auto [id, flags] : languages) {
      // The installed bit is set by hand because these records go into the list without being
      // indexed, and indexing is what normally sets it.
      Record* language = Language(id, flags | kLanguageInstalled);
      db().languages.Append(language);
      records.push_back(language);
    }
    return records;
  }
  DialogCall dialog_;
  std::vector<UiLanguageChoice> chosen_;
};

// The rows show the order of precedence: a single or remembered language, the requested one
// exactly, then by primary language, the user's exactly, then by primary language, the last
// default, the first offered. Primary languages compare the low ten bits, so 0x0C07 and 0x0807
// both give 0x07. Of several such matches a request takes the last and the user's language the
// first. The dialog is shown only if several languages are offered, none is remembered and none
// was requested.
TEST_F(LanguageSelect, ChoosesByRememberedRequestedUserAndDefaultLanguage) {
  struct Case {
    const char* what;
    LANGID requested, user;
    std::vector<std::pair<LANGID, uint32_t>> offered;
    int expected;  // index into offered
    bool dialog;
  };
  constexpr LANGID kNone = kNoRequestedLanguage;
  constexpr uint32_t kDef = kLanguageDefault, kMine = kLanguageChosen;
  const Case cases[] = {
      {"one language", kNone, 0x0407, {{0x0409, 0}}, 0, false},
      {"remembered choice", kNone, 0x0407, {{0x0407, 0}, {0x040C, kMine}, {0x0409, 0}}, 1, false},
      {"requested exactly", 0x0407, 0x0409, {{0x0409, 0}, {0x0807, 0}, {0x0407, 0}}, 2, false},
      {"requested primary: the last one", 0x0C07, 0x0409, {{0x0407, 0}, {0x0409, 0}, {0x0807, 0}}, 2, false},
      {"requested without a match: the user's", 0x0411, 0x0407, {{0x0409, kDef}, {0x0407, 0}}, 1, false},
      {"requested 0x1A primary means nothing", 0x041A, 0x0409, {{0x081A, 0}, {0x0409, 0}}, 1, false},
      {"user exactly, though later", kNone, 0x0C07, {{0x0409, 0}, {0x0407, 0}, {0x0C07, 0}}, 2, true},
      {"user primary: the first one", kNone, 0x0C07, {{0x0409, 0}, {0x0407, 0}, {0x0807, 0}}, 1, true},
      {"user 0x1A primary means nothing", kNone, 0x101A, {{0x0409, 0}, {0x041A, 0}}, 0, true},
      {"fallback: the last default", kNone, 0x0411, {{0x0409, 0}, {0x0407, kDef}, {0x040C, kDef}}, 2, true},
      {"fallback: the first", kNone, 0x0411, {{0x0409, 0}, {0x0407, 0}}, 0, true},
  };
  for (const Case& c : cases) {
    // Each row must offer only its own languages; Offer appends to whatever the list still holds.
    db().languages.Free();
    CurrentProductHost().requestedLanguage = c.requested;
    CurrentProductHost().userLanguage = c.user;
    std::vector<Record*> offered = Offer(c.offered);
    dialog_ = DialogCall{};
    // The dialog confirms the expected language, so for rows that show it the returned record
    // alone could hide a wrong preselection. The check on preselected covers that.
    dialog_.answer = offered[static_cast<size_t>(c.expected)];
    EXPECT_EQ(ChooseLanguage(db()), offered[static_cast<size_t>(c.expected)]) << c.what;
    EXPECT_EQ(dialog_.calls, c.dialog ? 1 : 0) << c.what;
    if (c.dialog) EXPECT_EQ(dialog_.preselected, offered[static_cast<size_t>(c.expected)]) << c.what;
  }
}

TEST_F(LanguageSelect, TheDialogDecidesUnlessTheProductForbidsIt) {
  std::vector<Record*> offered = Offer({{0x0409, 0}, {0x0407, 0}});
  // The user's language is 0x0409, which preselects the first entry; answering with the second
  // proves that the dialog overrules it.
  dialog_.answer = offered[1];
  EXPECT_EQ(ChooseLanguage(db()), offered[1]);
  EXPECT_EQ(dialog_.preselected, offered[0]);
  // Cancelled: the preselected language.
  dialog_.answer = nullptr;
  EXPECT_EQ(ChooseLanguage(db()), offered[0]);
  EXPECT_EQ(dialog_.calls, 2);
  // The product never asks.
  Product(kProductNoLanguageDialog);
  Index();
  // Indexing has filled the list from the record table. It is emptied and offered again to get a
  // known order, while the product record with its flag stays indexed.
  db().languages.Free();
  offered = Offer({{0x0409, 0}, {0x0407, 0}});
  // An answer that would change the result if the dialog were shown after all.
  dialog_.answer = offered[1];
  EXPECT_EQ(ChooseLanguage(db()), offered[0]);
  EXPECT_EQ(dialog_.calls, 2);
}

TEST_F(LanguageSelect, WithoutADialogThePreselectedChoiceStandsAndIsTraced) {
  CurrentProductHost().languageDialog = nullptr;
  CurrentProductHost().userLanguage = 0x0407;
  std::vector<Record*> offered = Offer({{0x0409, 0}, {0x0407, 0}});
  EXPECT_EQ(ChooseLanguage(db()), offered[1]);
  // The trace prints the language in decimal: 0x0407 is 1031.
  EXPECT_EQ(Lines(0x70040), (std::vector<std::string>{"1031"}));
  EXPECT_EQ(ChooseLanguage(db()), offered[1]);
  // The second call traces again, so ChooseLanguage goes through the choice each time and leaves
  // no mark on the record.
  EXPECT_EQ(Lines(0x70040).size(), 2u);
}

TEST_F(LanguageSelect, NoLanguagesNoChoice) {
  EXPECT_EQ(ChooseLanguage(db()), nullptr);
  Host().uiLanguage = [] { return static_cast<LANGID>(0x0409); };
  // Symbol 532 receives the language number when one is selected. It exists here so that its empty
  // text shows that nothing was written.
  Symbol(L"UILangID", L"", 532);
  UiLanguageChoice choice = SelectUiLanguage(db());
  EXPECT_EQ(choice.language, 0x0409);
  EXPECT_FALSE(choice.rightToLeft);
  // A language is still returned, but without a chosen record the setup core is not told of it.
  EXPECT_TRUE(chosen_.empty());
  EXPECT_EQ(SymbolText(532), L"");
  EXPECT_EQ(Lines(0x72023), (std::vector<std::string>{"1033|1033|1033|0"}));
}

TEST_F(LanguageSelect, SelectingMarksTheLanguageAndHandsItToTheSetupCore) {
  struct Case {
    LANGID language;
    bool rightToLeft;
  };
  for (Case c : {Case{0x0401, true}, Case{0x040D, true}, Case{0x0407, false}}) {
    // A new database for each language: the record marked in the previous pass would otherwise
    // count as the remembered choice and win over the request.
    db_ = CreateDatabase();
    chosen_.clear();
    Symbol(L"UILangID", L"", 532);
    CurrentProductHost().userLanguage = 0x0407;
    CurrentProductHost().requestedLanguage = c.language;
    std::vector<Record*> offered = Offer({{0x0409, 0}, {c.language, 0}});
    UiLanguageChoice choice = SelectUiLanguage(db());
    EXPECT_EQ(choice.language, c.language);
    EXPECT_EQ(choice.rightToLeft, c.rightToLeft);
    wchar_t separator[4] = {};
    // The expected separator is read from Windows for the same language, so the test holds on
    // whatever locale data the machine has.
    GetLocaleInfoW(MAKELCID(c.language, SORT_DEFAULT), LOCALE_STHOUSAND, separator, 4);
    EXPECT_EQ(std::wstring(choice.thousandsSeparator), std::wstring(separator));
    ASSERT_EQ(chosen_.size(), 1u);
    EXPECT_EQ(chosen_[0].language, c.language);
    EXPECT_EQ(chosen_[0].rightToLeft, c.rightToLeft);
    EXPECT_EQ(SymbolText(532), std::to_wstring(c.language));
    // Marking adds the chosen bit and keeps the installed one; the language that was not taken is
    // left as it was.
    EXPECT_EQ(Get(*offered[1], rec::lang::LangFlags), kLanguageInstalled | kLanguageChosen);
    EXPECT_EQ(Get(*offered[0], rec::lang::LangFlags), kLanguageInstalled);
    // The fields are the system language, the user's language, the selected one and the
    // right-to-left flag. For 0x0401 the line is 1033|1031|1025|1.
    EXPECT_EQ(Lines(0x72023).back(),
              "1033|1031|" + std::to_string(c.language) + "|" + (c.rightToLeft ? "1" : "0"));
    // A later run of the installed copy takes the marked language without asking.
    CurrentProductHost().requestedLanguage = kNoRequestedLanguage;
    dialog_ = DialogCall{};
    // The request is withdrawn and the user's language is 0x0407, so in the first two passes only
    // the mark can lead to the second entry.
    EXPECT_EQ(ChooseLanguage(db()), offered[1]);
    EXPECT_EQ(dialog_.calls, 0);
  }
}

}  // namespace
}  // namespace vel::testing
