#pragma once
// Test helpers for the action engine: a database built record by record, a
// scripted action handler whose results each test chooses, the engine's host
// hooks recorded, and the trace log captured.
#include <windows.h>

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "containers/record_types.h"
#include "containers/resource_load.h"
#include "containers/resource_strings.h"
#include "engine/action_enabled.h"
#include "engine/action_handlers.h"
#include "engine/action_host.h"
#include "engine/product_host.h"
#include "engine/sequence_frames.h"
#include "runtime/runtime_context.h"
#include "tests/runtime/log_capture.h"
#include "variables/symbols.h"
#include "variables/variables_host.h"

namespace vel::testing {

// Action types without fields of their own that the tests give the scripted
// handler: "a107" for ordinary actions, "a201" for dialog actions.
inline constexpr uint32_t kScriptedTag = rec::a107::kTag;
inline constexpr uint32_t kDialogTag = rec::a201::kTag;
inline constexpr uint32_t kAnyCpu = 0x301;

class ActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RuntimeInit(), 0);
    RegisterTypes(RecordTypeTable());
    log_ = std::make_unique<LogCapture>(L"engine_actions");
    Host() = VariablesHost{};
    CurrentProductHost() = ProductHost{};
    CurrentProductHost().activeCpu = 0x100;
    CurrentProductHost().supportedCpus = 0x100;
    ResetActionHost();
    ActionHost& host = EngineHost();
    host.setExitCode = [](uint32_t code) {
      if (current_->exitCode == 0) current_->exitCode = code;
      return current_->exitCode;
    };
    host.setInstallStatus = [](int32_t status) {
      if (current_->installStatus >= 0) current_->installStatus = status;
      return current_->installStatus;
    };
    host.installStatus = &installStatus;
    host.quietLevel = [] { return current_->quiet; };
    host.reportInstallFailure = [](uint32_t classes, bool) {
      current_->failures.push_back(classes);
      return true;
    };
    host.messageBox = [](HWND owner, UINT style, int defaultAnswer, uintptr_t idOrText, va_list args) {
      current_->boxes.push_back({owner, style, defaultAnswer, idOrText, idOrText >= 0x10000
                                                                           ? reinterpret_cast<const wchar_t*>(idOrText)
                                                                           : va_arg(args, const wchar_t*)});
      return current_->answer;
    };
    host.setStatusText = [](const wchar_t* text) { current_->statusTexts.push_back(text); };
    host.stepProgress = [](int32_t units) { current_->steps.push_back(units); };
    host.resetProgress = [] { ++current_->resets; };
    host.journalAppend = [](SetupDatabase&, Record& action, const EventBlock* context, int32_t result) {
      current_->journal.push_back({&action, context, result});
    };
    current_ = this;
    db_ = CreateDatabase();
  }

  void TearDown() override {
    for (uint32_t tag : bound_) BindActionHandlers(tag, nullptr);
    db_.reset();
    ResetActionHost();
    CurrentProductHost() = ProductHost{};
    Host() = VariablesHost{};
    SetRunResources(nullptr, 0);
    current_ = nullptr;
    log_.reset();
  }

  SetupDatabase& db() { return *db_; }
  std::vector<std::string> Trace(uint32_t code) const { return log_->Lines(code); }

  Record* Add(uint32_t tag, uint64_t id = 0) {
    RecordPtr record = CreateRecord(*db_, tag, id ? id : NewRecordId());
    Record* raw = record.get();
    EXPECT_EQ(InsertRecord(*db_, record), 0u);
    return raw;
  }

  // An action that runs on x64 with no condition.
  Record* Action(uint32_t tag, const std::wstring& name, uint32_t flags = 0) {
    Record* action = Add(tag);
    Set(*action, rec::a000::Name, name);
    Set(*action, rec::a000::ActionFlags, flags);
    Set(*action, rec::a000::CpuMask, kAnyCpu);
    Set(*action, rec::a000::PlatformMask, 0x100u);
    return action;
  }
  // A scripted action: each run takes the next result (0 when none is left).
  Record* Scripted(const std::wstring& name, std::vector<int32_t> results = {}, uint32_t tag = kScriptedTag) {
    Bind(tag, &kScriptedHandlers);
    Record* action = Action(tag, name);
    scripts_[name] = std::deque<int32_t>(results.begin(), results.end());
    return action;
  }
  Record* Control(uint32_t tag, const std::wstring& name, uint64_t target = 0) {
    Record* action = Action(tag, name);
    if (tag == rec::a001::kTag) Set(*action, rec::a001::Target, target);
    if (tag == rec::a002::kTag) Set(*action, rec::a002::Target, target);
    if (tag == rec::a006::kTag) Set(*action, rec::a006::Target, target);
    return action;
  }

  Record* Sequence(const std::wstring& name, const std::vector<const Record*>& actions = {}) {
    Record* sequence = Add(rec::aseq::kTag);
    Set(*sequence, rec::aseq::Name, name);
    for (const Record* action : actions) Append(*sequence, *action);
    return sequence;
  }
  static void Append(Record& sequence, const Record& action) {
    Mutable(sequence, rec::aseq::Actions).push_back(action.id);
  }

  void Bind(uint32_t tag, const ActionHandlerTable* table) {
    ASSERT_EQ(BindActionHandlers(tag, table), 0u);
    bound_.push_back(tag);
  }

  // The names of the scripted actions in the order they ran, joined by ",".
  std::string Calls() const {
    std::string out;
    for (const std::wstring& name : calls_) {
      if (!out.empty()) out += ',';
      out += Utf8(name);
    }
    return out;
  }

  // What a scripted action may do besides returning its result.
  using SideEffect = int32_t (*)(Record& action, SetupDatabase& db, const EventBlock* context);

  static int32_t ScriptedExecute(Record& action, SetupDatabase& db, const EventBlock* context) {
    const std::wstring& name = Get(action, rec::a000::Name);
    current_->calls_.push_back(name);
    current_->contexts_.push_back(context);
    current_->depths_.push_back(*EngineHost().sequenceDepth);
    auto effect = current_->effects_.find(name);
    if (effect != current_->effects_.end()) return effect->second(action, db, context);
    std::deque<int32_t>& results = current_->scripts_[name];
    if (results.empty()) return 0;
    int32_t result = results.front();
    results.pop_front();
    return result;
  }
  static constexpr ActionHandlerTable kScriptedHandlers{ScriptedExecute, nullptr, nullptr, nullptr};

  // Loads the built-in string table linked into the test program for the language.
  void UseBuiltinStrings(LANGID language) {
    ASSERT_EQ(LoadResourceContainer(nullptr, kResourceContainerId, &strings_), 0u);
    SetRunResources(strings_.get(), language);
  }

  struct Box {
    HWND owner;
    UINT style;
    int defaultAnswer;
    uintptr_t idOrText;
    std::wstring text;  // the text, or the first argument of a string id
  };
  struct JournalEntry {
    Record* action;
    const EventBlock* context;
    int32_t result;
  };

  // Public: the hooks and handlers reach them through current_.
 public:
  static inline ActionTest* current_ = nullptr;

  // What the host hooks saw or answer.
  uint32_t exitCode = 0;
  int32_t installStatus = 0;
  uint32_t quiet = 0;
  int answer = IDYES;
  std::vector<uint32_t> failures;
  std::vector<Box> boxes;
  std::vector<std::wstring> statusTexts;
  std::vector<int32_t> steps;
  int resets = 0;
  std::vector<JournalEntry> journal;

  std::map<std::wstring, std::deque<int32_t>> scripts_;
  std::map<std::wstring, SideEffect> effects_;
  std::vector<std::wstring> calls_;
  std::vector<const EventBlock*> contexts_;
  std::vector<int32_t> depths_;
  std::vector<uint32_t> bound_;
  ResourceContainerBlock strings_;
  std::unique_ptr<LogCapture> log_;
  DatabasePtr db_;
};

}  // namespace vel::testing
