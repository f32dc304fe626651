#pragma once
// Test helpers for the install items: a database built record by record,
// fresh engine and items hooks per test (the run state they touch kept in
// the fixture), the trace log captured, a scratch folder in the Wine user's
// temporary folder, and the restart handovers that a test leaves in
// "PendingFileRenameOperations" taken out again. That value is one for the
// whole Wine prefix: test programs that change it hold the mutex named
// kPendingRenamesMutex while they run, so that CTest's parallel runs never
// rewrite it under each other.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "containers/record_types.h"
#include "containers/resource_load.h"
#include "containers/resource_strings.h"
#include "engine/action_handlers.h"
#include "engine/action_host.h"
#include "engine/product_host.h"
#include "items/items_host.h"
#include "items/rollback_journal.h"
#include "runtime/runtime_context.h"
#include "runtime/string_compare.h"
#include "tests/runtime/log_capture.h"
#include "tests/runtime/scratch_folder.h"
#include "variables/symbols.h"
#include "variables/variables_host.h"

namespace vel::testing {

inline constexpr wchar_t kSessionManagerKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
inline constexpr wchar_t kPendingRenames[] = L"PendingFileRenameOperations";
inline constexpr wchar_t kPendingRenamesMutex[] = L"vel_test_pending_file_renames";

// The value as (source, destination) pairs; a destination of "" is a deletion.
inline std::vector<std::pair<std::wstring, std::wstring>> PendingRenames() {
  std::vector<std::pair<std::wstring, std::wstring>> pairs;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_QUERY_VALUE, &key) != 0) return pairs;
  DWORD type = 0, size = 0;
  std::wstring data;
  if (RegQueryValueExW(key, kPendingRenames, nullptr, &type, nullptr, &size) == 0 && type == REG_MULTI_SZ) {
    data.resize(size / sizeof(wchar_t) + 1);
    RegQueryValueExW(key, kPendingRenames, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    data.resize(size / sizeof(wchar_t));
  }
  RegCloseKey(key);
  std::vector<std::wstring> strings;
  for (size_t at = 0; at < data.size();) {
    size_t end = data.find(L'\0', at);
    if (end == std::wstring::npos) end = data.size();
    strings.push_back(data.substr(at, end - at));
    at = end + 1;
  }
  // Each pair is two strings; the value ends with an empty string.
  for (size_t i = 0; i + 1 < strings.size(); i += 2) pairs.emplace_back(strings[i], strings[i + 1]);
  return pairs;
}

// Removes every pair whose source contains marker (the test's own folder).
inline void DropPendingRenames(const std::wstring& marker) {
  auto pairs = PendingRenames();
  std::wstring data;
  bool dropped = false;
  for (const auto& [source, target] : pairs) {
    if (FindIgnoreCase(source, marker) != std::wstring::npos) {
      dropped = true;
      continue;
    }
    data += source;
    data += L'\0';
    data += target;
    data += L'\0';
  }
  if (!dropped) return;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_SET_VALUE, &key) != 0) return;
  if (data.empty()) {
    RegDeleteValueW(key, kPendingRenames);
  } else {
    data += L'\0';
    RegSetValueExW(key, kPendingRenames, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                   static_cast<DWORD>(data.size() * sizeof(wchar_t)));
  }
  RegCloseKey(key);
}

inline bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline bool WriteText(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
  CloseHandle(h);
  return ok;
}

inline std::string ReadAll(const std::wstring& path) {
  std::string bytes;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(h, buffer, sizeof(buffer), &read, nullptr) && read > 0) bytes.append(buffer, read);
  CloseHandle(h);
  return bytes;
}

class ItemsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_EQ(RuntimeInit(), 0);
    RegisterTypes(RecordTypeTable());
  }
  void TearDown() override { UnregisterTypes(); }
};

class ItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    renamesMutex_ = CreateMutexW(nullptr, FALSE, kPendingRenamesMutex);
    ASSERT_NE(renamesMutex_, nullptr);
    DWORD wait = WaitForSingleObject(renamesMutex_, 60000);
    ASSERT_TRUE(wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED);
    log_ = std::make_unique<LogCapture>(L"items_test");
    scratch_ = std::make_unique<ScratchFolder>(L"items");
    Host() = VariablesHost{};
    CurrentProductHost() = ProductHost{};
    CurrentProductHost().setupMode = [] { return current_->mode; };
    CurrentProductHost().activeCpu = 0x100;  // the test actions run on x64
    CurrentProductHost().supportedCpus = 0x100;
    ResetActionHost();
    ActionHost& host = EngineHost();
    host.installStatus = &installStatus;
    host.setInstallStatus = [](int32_t status) {
      if (current_->installStatus >= 0) current_->installStatus = status;
      return current_->installStatus;
    };
    host.reportInstallFailure = [](uint32_t classes, bool show) {
      current_->failures.push_back({classes, show});
      if (current_->failuresStop) current_->installStatus = -1;
      return current_->failuresStop;
    };
    host.setStatusText = [](const wchar_t* text) { current_->statusTexts.push_back(text); };
    ResetItemsHost();
    CurrentItemsHost().journal = &journal;
    CurrentItemsHost().keepMarkedItems = [] { return current_->keepMarked; };
    current_ = this;
    db_ = CreateDatabase();
  }

  void TearDown() override {
    for (uint32_t tag : bound_) BindActionHandlers(tag, nullptr);
    DropPendingRenames(scratch_->path());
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
    ReleaseMutex(renamesMutex_);
    CloseHandle(renamesMutex_);
  }

  SetupDatabase& db() { return *db_; }
  const ScratchFolder& scratch() const { return *scratch_; }
  std::vector<std::string> Trace(uint32_t code) const { return log_->Lines(code); }
  // The test's scratch folder as the trace lines write it (UTF-8).
  std::string Scratch() const { return Utf8(scratch_->path()); }

  Record* Add(uint32_t tag, uint64_t id = 0) {
    RecordPtr record = CreateRecord(*db_, tag, id ? id : NewRecordId());
    Record* raw = record.get();
    EXPECT_EQ(InsertRecord(*db_, record), 0u);
    return raw;
  }

  Record* Symbol(const std::wstring& name, const std::wstring& value, uint32_t number = 0) {
    Record* symbol = CreateSymbol(*db_, number, name, value);
    EXPECT_NE(symbol, nullptr) << Utf8(name);
    return symbol;
  }

  void Bind(uint32_t tag, const ActionHandlerTable* table) {
    ASSERT_EQ(BindActionHandlers(tag, table), 0u);
    bound_.push_back(tag);
  }

  // Loads the built-in string table linked into the test program.
  void UseBuiltinStrings(LANGID language = 0x0409) {
    ASSERT_EQ(LoadResourceContainer(nullptr, kResourceContainerId, &strings_), 0u);
    SetRunResources(strings_.get(), language);
  }

  struct Failure {
    uint32_t classes;
    bool show;
  };

 public:
  static inline ItemsTest* current_ = nullptr;

  // The run's journal, as the run driver owns it.
  RollbackJournal journal;
  // The run state the hooks read and write.
  uint32_t mode = 1;
  int32_t installStatus = 1;
  uint32_t keepMarked = 0;
  bool failuresStop = true;
  std::vector<Failure> failures;
  std::vector<std::wstring> statusTexts;

 private:
  HANDLE renamesMutex_ = nullptr;
  std::vector<uint32_t> bound_;
  ResourceContainerBlock strings_;
  std::unique_ptr<ScratchFolder> scratch_;
  std::unique_ptr<LogCapture> log_;
  DatabasePtr db_;
};

}  // namespace vel::testing
