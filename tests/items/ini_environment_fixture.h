#pragma once
// Test helpers for INI values and environment variables: a database built
// item by item in a chosen visiting order, the engine's failure hook and run
// status held by the fixture, the trace log captured and a scratch folder in
// the Wine user's temporary folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "containers/object_store.h"
#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "engine/action_handlers.h"
#include "engine/action_host.h"
#include "items/ini_environment_actions.h"
#include "items/ini_environment_values.h"
#include "items/item_records.h"
#include "items/items_host.h"
#include "runtime/random.h"
#include "runtime/runtime_context.h"
#include "tests/runtime/log_capture.h"
#include "tests/runtime/scratch_folder.h"
#include "variables/variables_host.h"

namespace vel::testing {

class IniEnvironmentEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_EQ(RuntimeInit(), 0);
    RegisterTypes(RecordTypeTable());
    ASSERT_EQ(BindIniEnvironmentActions(), 0u);
  }
  void TearDown() override { UnregisterTypes(); }
};

class IniEnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    current_ = this;
    log_ = std::make_unique<LogCapture>(L"inienv_test");
    scratch_ = std::make_unique<ScratchFolder>(L"inienv");
    Host() = VariablesHost{};
    ResetActionHost();
    ActionHost& host = EngineHost();
    host.installStatus = &installStatus;
    host.reportInstallFailure = [](uint32_t classes, bool) {
      current_->failures.push_back(classes);
      return current_->failuresStop;
    };
    ResetItemsHost();
    CurrentItemsHost().keepMarkedItems = [] { return current_->keepMarked; };
    db_ = CreateDatabase();
  }

  void TearDown() override {
    db_.reset();
    ResetItemsHost();
    ResetActionHost();
    Host() = VariablesHost{};
    scratch_.reset();
    log_.reset();
    current_ = nullptr;
  }

  SetupDatabase& db() { return *db_; }
  const ScratchFolder& scratch() const { return *scratch_; }
  std::vector<std::string> Trace(uint32_t code) const { return log_->Lines(code); }

  // A record whose table bucket comes after every record added so far, so
  // that the actions visit the records in the order they were added.
  Record* AddInOrder(uint32_t tag) {
    // Each record takes the next bucket (the hash is seeded per process, so
    // the id is searched for).
    uint32_t target = lastBucket_ + 1;
    EXPECT_LT(target, db_->BucketCount());
    uint64_t id = nextId_;
    while (BucketOf(id, db_->BucketCount()) != target) ++id;
    lastBucket_ = target;
    nextId_ = id + 1;
    RecordPtr record = CreateRecord(*db_, tag, id);
    Record* raw = record.get();
    EXPECT_EQ(InsertRecord(*db_, record), 0u);
    return raw;
  }

  // A "sysx" item of the tag with its name, value text, action codes and
  // the action that this run asks for.
  Record* AddValue(uint32_t tag, const std::wstring& name, const std::wstring& value, int32_t requested,
                   int32_t removeAction = -3, wchar_t separator = 0) {
    Record* item = AddInOrder(tag);
    Mutable(*item, rec::sysx::ItemName).defaultText = name;
    Mutable(*item, rec::sysx::ValueText).defaultText = value;
    Set(*item, rec::insi::InstallAction, requested > 0 ? requested : 5);
    Set(*item, rec::insi::RemoveAction, removeAction);
    Set(*item, rec::sysx::ListSeparator, static_cast<uint32_t>(separator));
    ItemFields(*item).RequestedAction = requested;
    return item;
  }

  // An item action record ("a121" ... "a124").
  Record* AddAction(uint32_t tag) {
    RecordPtr record = CreateRecord(*db_, tag, NewRecordId());
    Record* raw = record.get();
    EXPECT_EQ(InsertRecord(*db_, record), 0u);
    return raw;
  }

  // Runs the action's Execute, and its Rollback when asked.
  int32_t Execute(Record& action) { return HandlersOf(action)->Execute(action, *db_, nullptr); }
  void Rollback(Record& action) { HandlersOf(action)->Rollback(action, *db_, nullptr); }

  // A fresh test-only name.
  static std::wstring UniqueName(const wchar_t* prefix) {
    wchar_t text[48];
    swprintf(text, 48, L"%s%08X", prefix, RandomNext32());
    return text;
  }

 public:
  static inline IniEnvironmentTest* current_ = nullptr;
  int32_t installStatus = 1;
  uint32_t keepMarked = 0;
  bool failuresStop = true;
  std::vector<uint32_t> failures;

 private:
  std::unique_ptr<LogCapture> log_;
  std::unique_ptr<ScratchFolder> scratch_;
  DatabasePtr db_;
  uint64_t nextId_ = 1;
  uint32_t lastBucket_ = 0;
};

}  // namespace vel::testing
