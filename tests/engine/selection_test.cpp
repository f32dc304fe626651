// Default states, selection commands, exclusive groups, the change
// notification and $NAME=STATE arguments.
#include "engine/selection_state.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/component_tree.h"
#include "engine/selection_arguments.h"
#include "engine_fixture.h"

namespace vel::testing {
namespace {

// GoogleTest takes ownership of the environment and deletes it after the run, so nothing here may
// delete it. The pointer exists only to make the registration run during static initialization,
// before the tests start.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

// Message-only windows that record the option-change messages they receive.
struct Received {
  HWND window;
  Record* component;
};
// The window procedure is a free function and cannot reach the fixture, so it writes through this
// pointer. It is set only between SetUp and TearDown; while it is null, option-change messages go
// to DefWindowProcW like the rest.
std::vector<Received>* g_received = nullptr;

LRESULT CALLBACK ListenerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kMsgOptionChanged && g_received) {
    g_received->push_back({window, reinterpret_cast<Record*>(lParam)});
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

class Selection : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    WNDCLASSW wc{};
    wc.lpfnWndProc = ListenerProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VelEngineTestListener";
    // The result is not checked because SetUp runs for each test: the class name stays registered
    // for the process, so later registrations fail and the windows use the first one.
    RegisterClassW(&wc);
    for (HWND& window : windows_) {
      // The tests never pump messages, yet read received_ right after a command, so they depend on
      // notifications being handled by these windows before the command returns.
      window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
      ASSERT_NE(window, nullptr);
      listeners_.push_back(window);
    }
    CurrentProductHost().optionListeners = &listeners_;
    g_received = &received_;
    product_ = Product();
  }
  void TearDown() override {
    // Cleared before the windows go, so that a message arriving while they are destroyed no longer
    // touches received_.
    g_received = nullptr;
    for (HWND window : windows_) DestroyWindow(window);
    EngineTest::TearDown();
  }

  // A parent with exclusive children in the given states.
  std::vector<Record*> Group(std::vector<int32_t> states, uint32_t extraFlags = 0) {
    Record* parent = Component(L"Group");
    AddTop(*product_, *parent);
    std::vector<Record*> children;
    for (size_t i = 0; i < states.size(); ++i) {
      Record* child = Component(L"Choice" + std::to_wstring(i), states[i], kComponentExclusive | extraFlags);
      AddChild(*parent, *child);
      children.push_back(child);
    }
    Index();
    return children;
  }
  std::vector<int32_t> States(const std::vector<Record*>& components) {
    std::vector<int32_t> states;
    // The qualified name is needed: inside this fixture, plain Selection names the class itself
    // and not the inherited helper.
    for (Record* c : components) states.push_back(EngineTest::Selection(*c));
    return states;
  }
  // The components named in the messages that window received, in order.
  std::vector<Record*> ToldTo(HWND window) {
    std::vector<Record*> told;
    for (const Received& r : received_) {
      if (r.window == window) told.push_back(r.component);
    }
    return told;
  }

  HWND windows_[2]{};
  std::vector<HWND> listeners_;
  std::vector<Received> received_;
  Record* product_ = nullptr;
};

// A failed CPU, platform or language check gives 0. A component that passes them gets 3 or 2 by
// its condition, and a condition in error counts as false.
TEST_F(Selection, DefaultStateTestsCpuPlatformLanguageAndCondition) {
  struct Case {
    const char* what;
    uint32_t cpuMask, platformMask;
    // Chooses how platformMask is compared with the supported CPUs, 0x101. Test 0 needs one shared
    // bit: 0x300 & 0x101 is 0x100, so it passes. Test 1 needs the whole mask: 0x301 & 0x101 is
    // 0x101, not 0x301, so it fails. Test 2 needs equality and test 3 needs no shared bit.
    int32_t platformTest;
    uint32_t flags;
    // Only the low 16 bits of an entry count: 0x10407 matches the UI language 0x0407. The list
    // matters only with kComponentLanguageBound set.
    std::vector<uint32_t> languages;
    const wchar_t* condition;
    int32_t expected;
    // The trace code tells which check decided, since several of them return the same 0.
    uint32_t traceCode;
  };
  // Active CPU x64 (0x100); the machine supports x64 and x86 (0x101); UI language 0x0407.
  const Case cases[] = {
      {"cpu mismatch", 0x200, 0x100, 0, 0, {}, L"", 0, 0x7001D},
      {"any common platform bit", 0x100, 0x300, 0, 0, {}, L"", 3, 0x7001B},
      {"no common platform bit", 0x100, 0x200, 0, 0, {}, L"", 0, 0x7003F},
      {"all bits present", 0x100, 0x101, 1, 0, {}, L"", 3, 0x7001B},
      {"not all bits present", 0x100, 0x301, 1, 0, {}, L"", 0, 0x7003F},
      {"equal", 0x100, 0x101, 2, 0, {}, L"", 3, 0x7001B},
      {"not equal", 0x100, 0x100, 2, 0, {}, L"", 0, 0x7003F},
      {"no common bit wanted", 0x100, 0x200, 3, 0, {}, L"", 3, 0x7001B},
      {"common bit not wanted", 0x100, 0x100, 3, 0, {}, L"", 0, 0x7003F},
      {"other test: any common bit", 0x100, 0x200, 9, 0, {}, L"", 0, 0x7003F},
      {"offered in the UI language", 0x100, 0x100, 0, kComponentLanguageBound, {0x0409, 0x10407}, L"", 3, 0x7001B},
      {"not offered in the UI language", 0x100, 0x100, 0, kComponentLanguageBound, {0x0409}, L"", 0, 0x7001E},
      {"languages ignored without the flag", 0x100, 0x100, 0, 0, {0x0409}, L"", 3, 0x7001B},
      {"condition true", 0x100, 0x100, 0, 0, {}, L"Flag = 1", 3, 0x7001B},
      {"condition false", 0x100, 0x100, 0, 0, {}, L"Flag = 2", 2, 0x7001B},
      {"condition in error", 0x100, 0x100, 0, 0, {}, L"(Flag", 2, 0x7001B},
  };
  CurrentProductHost().supportedCpus = 0x101;
  Host().uiLanguage = [] { return static_cast<LANGID>(0x0407); };
  Symbol(L"Flag", L"1");
  for (const Case& c : cases) {
    Record* component = Component(L"C", 2, c.flags);
    Set(*component, rec::cmp9::CpuMask, c.cpuMask);
    Set(*component, rec::cmp9::PlatformMask, c.platformMask);
    Set(*component, rec::cmp9::PlatformTest, c.platformTest);
    Set(*component, rec::cmp9::Languages, c.languages);
    Set(*component, rec::cmp9::Condition, std::wstring(c.condition));
    LogCapture log(L"engine_default_state");
    EXPECT_EQ(ComponentDefaultState(db(), *component), c.expected) << c.what;
    EXPECT_EQ(log.Lines(c.traceCode).size(), 1u) << c.what;
    EXPECT_EQ(EngineTest::Selection(*component), 2) << c.what << ": the default state is only computed";
  }
}

TEST_F(Selection, DefaultStateTraceLines) {
  Host().uiLanguage = [] { return static_cast<LANGID>(0x0407); };
  Symbol(L"Flag", L"1");
  Record* c = Component(L"Docs", 4);
  Set(*c, rec::cmp9::Condition, std::wstring(L"Flag"));
  Set(*c, rec::cmp9::StateIfTrue, 4);
  LogCapture log(L"engine_default_trace");
  EXPECT_EQ(ComponentDefaultState(db(), *c), 4);
  // The condition is still true here, so the 0 comes from the language check alone.
  Set(*c, rec::cmp9::ComponentFlags, static_cast<uint32_t>(kComponentLanguageBound));
  EXPECT_EQ(ComponentDefaultState(db(), *c), 0);
  // The language flag stays set, yet this call adds no second 0x7001E line: the CPU check comes
  // first and ends the evaluation.
  Set(*c, rec::cmp9::CpuMask, 0x1u);
  EXPECT_EQ(ComponentDefaultState(db(), *c), 0);
  EXPECT_EQ(log.Lines(0x7001B), (std::vector<std::string>{"Docs|Flag|1|4|4"}));
  EXPECT_EQ(log.Lines(0x7001E), (std::vector<std::string>{"Docs|0x0407|4|0"}));
  EXPECT_EQ(log.Lines(0x7001D), (std::vector<std::string>{"Docs|0x00000001|4|0"}));
}

TEST_F(Selection, CommandsMapToStates) {
  struct Case {
    // States are 0 not available, 1 disabled, 2 deselected, 3 selected and 4 fixed. Commands 1 to
    // 5 set the state one below their number, 0 sets the default, and 6 swaps 2 and 3 but leaves
    // 0, 1 and 4 alone. Commands 7 and 8 do nothing, while 9 and -1 end at 3, as the default
    // command does. The return value reports a real change: command 4 gives true from 4 and false
    // from 3.
    int32_t from, command, to;
    bool changed;
  };
  // The default state of the component is 3 (empty condition, StateIfTrue 3).
  const Case cases[] = {
      {2, 0, 3, true},   {3, 0, 3, false},  {2, 1, 0, true},  {2, 2, 1, true},  {3, 3, 2, true},
      {2, 4, 3, true},   {2, 5, 4, true},   {2, 6, 3, true},  {3, 6, 2, true},  {4, 6, 4, false},
      {0, 6, 0, false},  {1, 6, 1, false},  {2, 7, 2, false}, {2, 8, 2, false}, {2, 9, 3, true},
      {2, -1, 3, true},  {4, 4, 3, true},   {3, 4, 3, false},
  };
  for (const Case& c : cases) {
    Record* component = Component(L"Plain", c.from);
    AddTop(*product_, *component);
    Index();
    received_.clear();
    EXPECT_EQ(SetComponentSelection(db(), *component, c.command, nullptr), c.changed) << c.from << " " << c.command;
    EXPECT_EQ(EngineTest::Selection(*component), c.to) << c.from << " " << c.command;
    EXPECT_EQ(received_.size(), c.changed ? 2u : 0u) << "both listeners are told of a change";
    // Detaches the component so that the next case starts again with a single one under the
    // product.
    Mutable(*product_, rec::inst::Components).clear();
  }
}

// The command itself replans: the test calls no planning step, yet the action and the totals
// follow the state. Deselecting must take the 1000 out of InstallTotal again in full.
TEST_F(Selection, AChangeReplansTheComponents) {
  Record* docs = Component(L"Docs", 2);
  Set(*docs, rec::cmp9::Size1, uint64_t{1000});
  AddTop(*product_, *docs);
  Index();
  ASSERT_TRUE(SetComponentSelection(db(), *docs, kSelectSelect, nullptr));
  EXPECT_EQ(ComponentEffectiveAction(*docs), kComponentInstall);
  EXPECT_EQ(totals_.InstallTotal, 1000u);
  ASSERT_TRUE(SetComponentSelection(db(), *docs, kSelectDeselect, nullptr));
  EXPECT_EQ(ComponentEffectiveAction(*docs), kComponentNoAction);
  EXPECT_EQ(totals_.InstallTotal, 0u);
}

TEST_F(Selection, SelectingAnExclusiveChildDeselectsTheSelectedSiblings) {
  // Two members start selected to show that every selected sibling is deselected, not just the
  // first one found.
  std::vector<Record*> group = Group({3, 2, 2, 3});
  EXPECT_TRUE(SetComponentSelection(db(), *group[2], kSelectSelect, windows_[0]));
  EXPECT_EQ(States(group), (std::vector<int32_t>{2, 2, 3, 2}));
  // The sender is not told; the other listener hears of every change, the chosen one last.
  EXPECT_TRUE(ToldTo(windows_[0]).empty());
  EXPECT_EQ(ToldTo(windows_[1]), (std::vector<Record*>{group[0], group[3], group[2]}));
  // Fixed selection works the same way.
  EXPECT_TRUE(SetComponentSelection(db(), *group[1], kSelectFixed, nullptr));
  EXPECT_EQ(States(group), (std::vector<int32_t>{2, 4, 2, 2}));
}

TEST_F(Selection, AnExclusiveChoiceIsNotDeselectedDirectly) {
  std::vector<Record*> group = Group({2, 3, 2});
  // The refusal keeps the group from losing its choice: it returns false, changes nothing and
  // sends nothing. Toggling a selected member counts as deselecting it and is refused the same
  // way.
  EXPECT_FALSE(SetComponentSelection(db(), *group[1], kSelectDeselect, nullptr));
  EXPECT_FALSE(SetComponentSelection(db(), *group[1], kSelectToggle, nullptr));
  EXPECT_EQ(States(group), (std::vector<int32_t>{2, 3, 2}));
  EXPECT_TRUE(received_.empty());
  // Toggling a deselected member selects it and so moves the choice.
  EXPECT_TRUE(SetComponentSelection(db(), *group[0], kSelectToggle, nullptr));
  EXPECT_EQ(States(group), (std::vector<int32_t>{3, 2, 2}));
}

// Disabling, unlike deselecting, is allowed on the current choice, and the group then picks a
// replacement in child order.
TEST_F(Selection, DisablingTheExclusiveChoiceSelectsTheFirstDeselectedSibling) {
  std::vector<Record*> group = Group({1, 3, 2, 2});
  EXPECT_TRUE(SetComponentSelection(db(), *group[1], kSelectDisabled, windows_[1]));
  // Member 0 is disabled and passed over, so member 2, the first in state 2, takes the choice.
  EXPECT_EQ(States(group), (std::vector<int32_t>{1, 1, 3, 2}));
  EXPECT_EQ(ToldTo(windows_[0]), (std::vector<Record*>{group[2], group[1]}));
  EXPECT_TRUE(SetComponentSelection(db(), *group[2], kSelectNotAvailable, nullptr));
  EXPECT_EQ(States(group), (std::vector<int32_t>{1, 1, 0, 3}));
  // Without a deselected sibling the group ends up with no choice.
  EXPECT_TRUE(SetComponentSelection(db(), *group[3], kSelectNotAvailable, nullptr));
  EXPECT_EQ(States(group), (std::vector<int32_t>{1, 1, 0, 0}));
}

TEST_F(Selection, NonExclusiveSiblingsAreNotPartOfTheGroup) {
  std::vector<Record*> group = Group({3, 2});
  Record* parent = ComponentParent(*group[0]);
  Record* checkbox = Component(L"Checkbox", 3);
  Record* unticked = Component(L"Unticked", 2);
  AddChild(*parent, *unticked);
  AddChild(*parent, *checkbox);
  Index();
  EXPECT_TRUE(SetComponentSelection(db(), *group[1], kSelectSelect, nullptr));
  EXPECT_EQ(EngineTest::Selection(*checkbox), 3);
  EXPECT_TRUE(SetComponentSelection(db(), *group[1], kSelectDisabled, nullptr));
  // Member 0 was deselected when member 1 was selected; now it gets the choice back, while the
  // non-exclusive component in state 2 stays as it is.
  EXPECT_EQ(EngineTest::Selection(*group[0]), 3);
  EXPECT_EQ(EngineTest::Selection(*unticked), 2);
  // The checkbox itself deselects freely.
  EXPECT_TRUE(SetComponentSelection(db(), *checkbox, kSelectDeselect, nullptr));
}

TEST_F(Selection, NoListenersNoMessages) {
  // A null listener list is valid and means only that nobody is told; the state change itself
  // still succeeds.
  CurrentProductHost().optionListeners = nullptr;
  Record* docs = Component(L"Docs", 2);
  AddTop(*product_, *docs);
  Index();
  EXPECT_TRUE(SetComponentSelection(db(), *docs, kSelectSelect, nullptr));
  EXPECT_TRUE(received_.empty());
}

TEST_F(Selection, ArgumentsApplyClampedCommandsByName) {
  Record* docs = Component(L"Docs", 2);
  Record* tools = Component(L"Tools", 3);
  Record* extras = Component(L"Extras", 3);
  Record* help = Component(L"Help", 2);
  AddTop(*product_, *docs);
  AddTop(*product_, *tools);
  AddTop(*product_, *extras);
  // Help sits one level down, so its argument shows that names are also found below the product's
  // direct components.
  AddChild(*tools, *help);
  Index();
  const std::wstring arguments[] = {
      L"C:\\setup\\Setup.exe", L"/q", L"NAME=VALUE", L"$Docs=9",   // clamped to 5: state 4
      L"$tools=0x3",                                               // hexadecimal, case ignored: state 2
      L"$Extras",                                                  // no "=": not a selection
      L"$Help=4",                                                  // already its state? no: 2 -> 3
      L"$Missing=3", L"$Extras=-7",                                // below 0: command 0, the default (3, no change)
  };
  // An applied argument is traced as command, name as typed and requested action: $Docs=9 appears
  // with the clamped 5, and tools keeps its lower case. $Extras=-7 changes nothing and so leaves
  // no line.
  LogCapture log(L"engine_arguments");
  ApplyCommandLineSelections(db(), std::size(arguments), arguments);
  EXPECT_EQ(EngineTest::Selection(*docs), 4);
  EXPECT_EQ(EngineTest::Selection(*tools), 2);
  EXPECT_EQ(EngineTest::Selection(*extras), 3);
  EXPECT_EQ(EngineTest::Selection(*help), 3);
  // Help is selected under a deselected parent: requested action "remove" (2).
  EXPECT_EQ(log.Lines(0x72046), (std::vector<std::string>{"5|Docs|1", "3|tools|2", "4|Help|2"}));
  EXPECT_EQ(log.Lines(0x7A023), (std::vector<std::string>{"Missing"}));
}

}  // namespace
}  // namespace vel::testing
