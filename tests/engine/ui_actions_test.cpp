#include "engine/ui_actions.h"

#include "engine/component_records.h"
#include "engine/dispatch_action.h"
#include "engine/record_index.h"
#include "engine/sequence_runner.h"
#include "tests/engine/action_fixture.h"
#include "tests/runtime/scratch_folder.h"

namespace vel::testing {
namespace {

class UiActionTest : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    for (const ActionBinding& binding : UiActionBindings()) Bind(binding.tag, binding.table);
  }
  std::wstring Value(const wchar_t* name) {
    Record* symbol = FindSymbolByName(db(), name);
    return symbol ? GetSymbolText(*symbol) : L"<missing>";
  }
  int32_t Run(Record* action) { return ExecuteAction(&db(), action, nullptr, nullptr); }

  Record* SetVariable(const std::wstring& symbol, LocalizedText value, uint32_t flags = 0) {
    Record* action = Action(rec::a213::kTag, L"set " + symbol, flags);
    Set(*action, rec::a213::SymbolName, symbol);
    Set(*action, rec::a213::Value, std::move(value));
    return action;
  }
};

// ---- a213 -----------------------------------------------------------------

TEST_F(UiActionTest, SetVariableExpandsTheValueForTheUiLanguage) {
  CreateSymbol(db(), 0, L"Name", L"World");
  CreateSymbol(db(), 0, L"Greeting", L"");
  Record* action = SetVariable(L"Greeting", LocalizedText{L"Hello <Name>", {{0x407, L"Hallo <Name>"}}});
  EXPECT_EQ(Run(action), 0);
  EXPECT_EQ(Value(L"Greeting"), L"Hello World");
  SetRunResources(nullptr, 0x407);
  EXPECT_EQ(Run(action), 0);
  EXPECT_EQ(Value(L"Greeting"), L"Hallo World");
  EXPECT_EQ(Trace(0x72020), (std::vector<std::string>{"set Greeting|0", "set Greeting|0"}));
}

TEST_F(UiActionTest, SetVariableThroughTheSymbolNamedByTheSymbol) {
  CreateSymbol(db(), 0, L"Pointer", L"Target");
  CreateSymbol(db(), 0, L"Target", L"old");
  EXPECT_EQ(Run(SetVariable(L"Pointer", LocalizedText{L"new", {}}, 0x10)), 0);
  EXPECT_EQ(Value(L"Target"), L"new");
  EXPECT_EQ(Value(L"Pointer"), L"Target");
  EXPECT_EQ(Run(SetVariable(L"Pointer", LocalizedText{L"direct", {}})), 0);
  EXPECT_EQ(Value(L"Pointer"), L"direct");
}

TEST_F(UiActionTest, SetVariableKeepsAtMost8191Characters) {
  CreateSymbol(db(), 0, L"Long", L"");
  EXPECT_EQ(Run(SetVariable(L"Long", LocalizedText{std::wstring(10000, L'v'), {}})), 0);
  EXPECT_EQ(Value(L"Long").size(), 8191u);
}

TEST_F(UiActionTest, SetVariableOfAnUnknownSymbolChangesNothing) {
  EXPECT_EQ(Run(SetVariable(L"Nobody", LocalizedText{L"x", {}})), 0);
  EXPECT_EQ(FindSymbolByName(db(), L"Nobody"), nullptr);
}

// ---- a214 -----------------------------------------------------------------

class SearchFileTest : public UiActionTest {
 protected:
  void SetUp() override {
    UiActionTest::SetUp();
    scratch_ = std::make_unique<ScratchFolder>(L"engine_search");
    root_ = scratch_->path();
    for (const wchar_t* folder : {L"a", L"b", L"deep", L"deep\\x", L"deep\\x\\y", L"data.dir"}) {
      ASSERT_TRUE(CreateDirectoryW((*scratch_ / folder).c_str(), nullptr)) << Utf8(folder);
    }
    scratch_->Write(L"b\\target.txt", "t");
    scratch_->Write(L"deep\\x\\y\\buried.txt", "b");
    CreateSymbol(db(), 0, L"Root", root_);
    CreateSymbol(db(), 0, L"Found", L"none");
  }
  void TearDown() override {
    scratch_.reset();
    UiActionTest::TearDown();
  }

  Record* Search(const std::wstring& name, const std::wstring& folders, uint32_t searchFlags,
                 const std::wstring& result = L"Found", uint32_t actionFlags = 0) {
    Record* action = Action(rec::a214::kTag, L"search", actionFlags);
    Set(*action, rec::a214::SearchFlags, searchFlags);
    Set(*action, rec::a214::ResultSymbol, result);
    Set(*action, rec::a214::FileName, LocalizedText{name, {}});
    Set(*action, rec::a214::FolderList, LocalizedText{folders, {}});
    return action;
  }

  std::unique_ptr<ScratchFolder> scratch_;
  std::wstring root_;
};

TEST_F(SearchFileTest, SearchTable) {
  struct Case {
    const char* title;
    const wchar_t* name;
    const wchar_t* folders;  // "<Root>" is the test tree
    uint32_t flags;
    const wchar_t* found;    // relative to the tree; null: nothing stored
  } cases[] = {
      {"first folder that has it", L"target.txt", L"<Root>\\a;<Root>\\b", 0, L"\\b"},
      {"with the found name", L"target.txt", L"<Root>\\a;<Root>\\b", kSearchFullPath, L"\\b\\target.txt"},
      {"the name as found on disk", L"TARGET.TXT", L"<Root>\\b", kSearchFullPath, L"\\b\\target.txt"},
      {"empty items are skipped", L"target.txt", L";<Root>\\a;;<Root>\\b;", 0, L"\\b"},
      {"trailing separators are kept out of the join", L"target.txt", L"<Root>\\b\\", kSearchFullPath,
       L"\\b\\target.txt"},
      {"only directly without subfolders", L"buried.txt", L"<Root>", 0, nullptr},
      {"in subfolders, depth first", L"buried.txt", L"<Root>\\a;<Root>", kSearchSubfolders, L"\\deep\\x\\y"},
      {"in subfolders with the path", L"buried.txt", L"<Root>", kSearchSubfolders | kSearchFullPath,
       L"\\deep\\x\\y\\buried.txt"},
      {"a folder is no file", L"data.dir", L"<Root>", 0, nullptr},
      {"a folder when folders are wanted", L"data.dir", L"<Root>", kSearchFolder | kSearchFullPath, L"\\data.dir"},
      {"a file is no folder", L"target.txt", L"<Root>\\b", kSearchFolder, nullptr},
      {"not found anywhere", L"absent.txt", L"<Root>;<Root>\\b", kSearchSubfolders, nullptr},
      {"a missing folder is passed over", L"target.txt", L"<Root>\\none;<Root>\\b", 0, L"\\b"},
      {"no folders", L"target.txt", L"", 0, nullptr},
      {"no name", L"", L"<Root>\\b", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    SetSymbolValue(db(), L"Found", L"none");
    EXPECT_EQ(Run(Search(c.name, c.folders, c.flags)), 0);
    EXPECT_EQ(Value(L"Found"), c.found ? root_ + c.found : std::wstring(L"none"));
  }
}

TEST_F(SearchFileTest, NameWithReferencesAndIndirectResult) {
  CreateSymbol(db(), 0, L"Stem", L"target");
  CreateSymbol(db(), 0, L"ResultName", L"Found");
  EXPECT_EQ(Run(Search(L"<Stem>.txt", L"<Root>\\b", kSearchFullPath, L"ResultName", 0x10)), 0);
  EXPECT_EQ(Value(L"Found"), root_ + L"\\b\\target.txt");
  EXPECT_EQ(Value(L"ResultName"), L"Found");
}

// ---- a207 -----------------------------------------------------------------

class OptionStateTest : public UiActionTest {
 protected:
  Record* Component(const std::wstring& name, int32_t selection) {
    Record* component = Add(rec::cmp9::kTag);
    Set(*component, rec::cmp9::Name, name);
    Set(*component, rec::cmp9::Selection, selection);
    Set(*component, rec::cmp9::CpuMask, 0x100u);
    Set(*component, rec::cmp9::PlatformMask, 0x100u);
    Set(*component, rec::cmp9::StateIfTrue, 3);
    Set(*component, rec::cmp9::StateIfFalse, 2);
    return component;
  }
  Record* SetOption(const std::wstring& name, int32_t state) {
    Record* action = Action(rec::a207::kTag, L"option " + name);
    Set(*action, rec::a207::OptionName, name);
    Set(*action, rec::a207::RequestedState, state);
    return action;
  }
};

TEST_F(OptionStateTest, RequestsTheStateOfTheNamedOption) {
  Record* product = Add(rec::inst::kTag);
  Record* docs = Component(L"Docs", 2);
  Record* tools = Component(L"Tools", 3);
  Record* extras = Component(L"Extras", 2);
  Mutable(*product, rec::inst::Components) = {docs->id, tools->id};
  Mutable(*tools, rec::cmp9::Children) = {extras->id};
  ASSERT_EQ(IndexDatabase(db()), 0u);

  EXPECT_EQ(Run(SetOption(L"docs", 4)), 0);  // names match ignoring ASCII case
  EXPECT_EQ(Get(*docs, rec::cmp9::Selection), 3);
  EXPECT_EQ(Run(SetOption(L"Extras", 5)), 0);  // a sub-option
  EXPECT_EQ(Get(*extras, rec::cmp9::Selection), 4);
  EXPECT_EQ(Trace(0x72046), (std::vector<std::string>{"4|docs|1", "5|Extras|1"}));

  // A request that changes nothing is not traced.
  EXPECT_EQ(Run(SetOption(L"Tools", 4)), 0);
  EXPECT_EQ(Trace(0x72046).size(), 2u);

  EXPECT_EQ(Run(SetOption(L"Nope", 4)), 2);
  EXPECT_EQ(Trace(0x7A023), std::vector<std::string>{"Nope"});
}

TEST_F(UiActionTest, BindingsCoverTheThreeActions) {
  std::vector<uint32_t> tags;
  for (const ActionBinding& binding : UiActionBindings()) {
    tags.push_back(binding.tag);
    EXPECT_NE(binding.table->Execute, nullptr);
    EXPECT_EQ(binding.table->reserved, nullptr);
  }
  EXPECT_EQ(tags, (std::vector<uint32_t>{rec::a207::kTag, rec::a213::kTag, rec::a214::kTag}));
  EXPECT_EQ(BindActionHandlerList(UiActionBindings()), 0u);
}

}  // namespace
}  // namespace vel::testing
