/*
 * Lets a test build setup records in memory, run one item action on them and look at everything
 * the run did. The environment prepares the process once. The fixture then resets the process-wide
 * hosts for each test and points their hooks at its own members, which the hooks reach through a
 * static pointer to the running fixture. A test adds records, indexes them, requests actions and
 * executes them, and each result goes into the fixture's journal. Afterwards it reads the recorded
 * failures and messages, the trace lines and the links on disk.
 */
#pragma once
// Test helpers for the folder and shortcut items: a database built record by
// record and indexed like a loaded one, the engine and items hooks pointed at
// the fixture (message boxes and failure reports recorded), the trace log
// captured, a scratch folder in the Wine user's temporary folder, COM
// initialised apartment-threaded as the setup core does, and a shell link
// read back through IShellLinkW.
#include <windows.h>

#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

#include "containers/record_types.h"
#include "containers/resource_strings.h"
#include "containers/type_registry.h"
#include "engine/action_handlers.h"
#include "engine/action_host.h"
#include "engine/product_host.h"
#include "engine/record_index.h"
#include "items/folder_bindings.h"
#include "items/folder_records.h"
#include "items/item_records.h"
#include "items/items_host.h"
#include "items/rollback_journal.h"
#include "items/shortcut_records.h"
#include "items/tracked_paths.h"
#include "runtime/runtime_context.h"
#include "runtime/string_compare.h"
#include "tests/items/items_fixture.h"
#include "tests/runtime/log_capture.h"
#include "tests/runtime/scratch_folder.h"
#include "variables/symbols.h"
#include "variables/variables_host.h"

namespace vel::testing {

// A missing path gives INVALID_FILE_ATTRIBUTES, which has every bit set and so would pass the
// directory test; it must be ruled out first.
inline bool IsFolder(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// What a saved shell link gives back through IShellLinkW.
struct LinkReadBack {
  // Holds the result of the last of three steps reached: creating the link object, asking for
  // IPersistFile, loading the file. Unless it is a success, the other fields keep their defaults.
  HRESULT loaded = E_FAIL;
  std::wstring target, arguments, workingDirectory, description, iconPath;
  int iconIndex = -1;
  int showCommand = -1;
  WORD hotKey = 0;
  DWORD dataFlags = 0;
};

// Needs COM initialised on the calling thread, which FolderEnvironment does. A getter that fails
// after a successful load leaves its field at the default and does not change loaded.
inline LinkReadBack ReadLink(const std::wstring& path) {
  LinkReadBack back;
  IShellLinkW* link = nullptr;
  back.loaded = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IShellLinkW),
                                 reinterpret_cast<void**>(&link));
  if (FAILED(back.loaded)) return back;
  IPersistFile* file = nullptr;
  back.loaded = link->QueryInterface(__uuidof(IPersistFile), reinterpret_cast<void**>(&file));
  if (SUCCEEDED(back.loaded)) back.loaded = file->Load(path.c_str(), STGM_READ);
  if (SUCCEEDED(back.loaded)) {
    wchar_t text[2048];
    // GetPath answers S_FALSE when the link has no path, which SUCCEEDED would accept, so only
    // S_OK counts. SLGP_RAWPATH keeps environment variables in the target unexpanded.
    if (link->GetPath(text, 2048, nullptr, SLGP_RAWPATH) == S_OK) back.target = text;
    if (SUCCEEDED(link->GetArguments(text, 2048))) back.arguments = text;
    if (SUCCEEDED(link->GetWorkingDirectory(text, 2048))) back.workingDirectory = text;
    if (SUCCEEDED(link->GetDescription(text, 2048))) back.description = text;
    if (SUCCEEDED(link->GetIconLocation(text, 2048, &back.iconIndex))) back.iconPath = text;
    link->GetShowCmd(&back.showCommand);
    link->GetHotkey(&back.hotKey);
    IShellLinkDataList* data = nullptr;
    if (SUCCEEDED(link->QueryInterface(__uuidof(IShellLinkDataList), reinterpret_cast<void**>(&data)))) {
      data->GetFlags(&back.dataFlags);
      data->Release();
    }
  }
  // The interface pointer is still null when QueryInterface failed, whereas link is valid from the
  // early return onwards.
  if (file) file->Release();
  link->Release();
  return back;
}

class FolderEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_EQ(RuntimeInit(), 0);
    RegisterTypes(RecordTypeTable());
    ASSERT_EQ(BindFolderItems(), 0u);
    // S_FALSE, for a thread already initialised, passes as well; it too has to be balanced by the
    // CoUninitialize in TearDown.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  }
  void TearDown() override {
    CoUninitialize();
    UnregisterTypes();
  }
};

// Only one instance can be active at a time, because the hosts and current_ are shared by the
// whole process.
class FolderItemsTest : public ::testing::Test {
 protected:
  // The hosts are reset before the hooks are set, since a reset afterwards would undo them. The
  // hooks dereference current_ only when called, so it is enough that it is set before the test
  // body runs.
  void SetUp() override {
    log_ = std::make_unique<LogCapture>(L"folder_test");
    scratch_ = std::make_unique<ScratchFolder>(L"fldr");
    Host() = VariablesHost{};
    CurrentProductHost() = ProductHost{};
    ResetActionHost();
    ActionHost& host = EngineHost();
    // The engine gets the member's address, so a test can change the status at any moment before
    // or during a run.
    host.installStatus = &installStatus;
    host.reportInstallFailure = [](uint32_t classes, bool show) {
      current_->failures.push_back({classes, show});
      return current_->failuresStop;
    };
    // Returns the default answer at once, so no dialog can block a test, and records the box for
    // later checks.
    host.messageBox = [](HWND, UINT style, int defaultAnswer, uintptr_t id, va_list args) {
      MessageSeen seen{style, id};
      // Only this id has its arguments read, in the order string, unsigned long, string. va_arg
      // cannot check types, so the order must match what the caller passes, and both strings must
      // be non-null to be assigned. For other ids the texts stay empty and the error 0.
      if (id == 265) {
        seen.text = va_arg(args, const wchar_t*);
        seen.error = va_arg(args, unsigned long);
        seen.detail = va_arg(args, const wchar_t*);
      }
      current_->messages.push_back(seen);
      return defaultAnswer;
    };
    ResetItemsHost();
    CurrentItemsHost().journal = &journal;
    CurrentItemsHost().keepMarkedItems = [] { return current_->keepMarked; };
    current_ = this;
    db_ = CreateDatabase();
  }

  // The hosts go back to their defaults while the members they point at still exist. The journal
  // was filled with records of the database, so it is cleared first, and current_ becomes null
  // only after the hooks are gone.
  void TearDown() override {
    ResetItemsHost();
    journal.Clear();
    db_.reset();
    ResetActionHost();
    CurrentProductHost() = ProductHost{};
    Host() = VariablesHost{};
    SetRunResources(nullptr, 0);
    current_ = nullptr;
    scratch_.reset();
    log_.reset();
  }

  SetupDatabase& db() { return *db_; }
  const ScratchFolder& scratch() const { return *scratch_; }
  std::vector<std::string> Trace(uint32_t code) const { return log_->Lines(code); }
  static std::string U(const std::wstring& text) { return Utf8(text); }

  // The returned pointer does not own the record and must not be used once TearDown has released
  // the database. A failed insertion is reported with EXPECT, as ASSERT cannot be used in a
  // function that returns a value.
  Record* Add(uint32_t tag) {
    RecordPtr record = CreateRecord(*db_, tag, NewRecordId());
    Record* raw = record.get();
    EXPECT_EQ(InsertRecord(*db_, record), 0u);
    return raw;
  }
  Record* Symbol(const std::wstring& name, const std::wstring& value) {
    RecordPtr record = CreateRecord(*db_, rec::symb::kTag, NewRecordId());
    Set(*record, rec::symb::Name, name);
    Mutable(*record, rec::symb::Value).defaultText = value;
    Record* raw = record.get();
    EXPECT_EQ(InsertRecord(*db_, record), 0u);
    return raw;
  }
  // A folder of the symbol, to be installed (InstallAction 1) and removed
  // with the code given.
  Record* Folder(const std::wstring& symbol, int32_t removeAction = -1, uint32_t flags = 0, uint64_t parent = 0) {
    Record* folder = Add(rec::fldr::kTag);
    Set(*folder, rec::fldr::FolderSymbol, symbol);
    Set(*folder, rec::fldr::FolderFlags, flags);
    Set(*folder, rec::fldr::ParentRef, parent);
    Set(*folder, rec::insi::InstallAction, 1);
    Set(*folder, rec::insi::RemoveAction, removeAction);
    return folder;
  }
  // Indexes the database as after loading (lists, symbols, folder links).
  void Index() { ASSERT_EQ(IndexDatabase(*db_), 0u); }
  // Folder does not fill in RequestedAction, so a test sets it here before Execute.
  static void Request(Record& item, int32_t action) { ItemFields(item).RequestedAction = action; }

  // Runs the action through its bound handler table and journals it as the
  // dispatcher does.
  int32_t Execute(uint32_t tag, Record** actionOut = nullptr) {
    Record* action = Add(tag);
    // Set before the handler lookup, so the caller has the action record even when Execute gives
    // up.
    if (actionOut) *actionOut = action;
    const ActionHandlerTable* table = HandlersOf(*action);
    EXPECT_NE(table, nullptr);
    // Nothing is journaled on this path. A table without an Execute entry adds no test failure of
    // its own and shows only as -100.
    if (!table || !table->Execute) return -100;
    int32_t result = table->Execute(*action, *db_, nullptr);
    // Appended after the handler returns and whatever the result, so failed actions are in the
    // journal too.
    JournalAppend(journal, *db_, *action, nullptr, result);
    return result;
  }

  struct Failure {
    uint32_t classes;
    bool show;
  };
  struct MessageSeen {
    UINT style;
    uintptr_t id;
    std::wstring text;
    unsigned long error = 0;
    std::wstring detail;
  };

 public:
  static inline FolderItemsTest* current_ = nullptr;
  RollbackJournal journal;  // the run's journal, as the run driver owns it
  int32_t installStatus = 1;
  uint32_t keepMarked = 0;
  // The answer given to the engine for each reported failure; a test sets it to false to get the
  // other branch.
  bool failuresStop = true;
  std::vector<Failure> failures;
  std::vector<MessageSeen> messages;

 private:
  std::unique_ptr<ScratchFolder> scratch_;
  std::unique_ptr<LogCapture> log_;
  DatabasePtr db_;
};

}  // namespace vel::testing
