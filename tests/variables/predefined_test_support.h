#pragma once
// Test helpers for the predefined symbols: a setup database whose symbols are
// the records a generated package carries (one per table row, with the
// 64-bit values and localized texts, indexed as the loader indexes them) and
// fresh hooks and system folder table per test.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "containers/record_types.h"
#include "runtime/runtime_context.h"
#include "tests/runtime/log_capture.h"
#include "variables/predefined_startup.h"
#include "variables/predefined_symbols.h"
#include "variables/predefined_target.h"
#include "variables/symbols.h"
#include "variables/system_folders.h"
#include "variables/text_expand.h"
#include "variables/variables_host.h"

namespace vel::testing {

// Adds one record per table row to db (not yet indexed).
inline void AddPredefinedRecords(SetupDatabase& db) {
  for (const PredefinedSymbolRow& row : PredefinedSymbolTable()) {
    RecordPtr record = CreateRecord(db, rec::symb::kTag, NewRecordId());
    ASSERT_NE(record, nullptr);
    Set(*record, rec::symb::Number, row.number);
    Set(*record, rec::symb::SymbolFlags, row.value64 ? kSymbolHasValue64 : 0u);
    Set(*record, rec::symb::Name, std::wstring(row.name));
    LocalizedText& value = Mutable(*record, rec::symb::Value);
    value.defaultText = row.value;
    for (const PredefinedSymbolText& text : PredefinedSymbolTexts()) {
      if (std::wstring_view(text.name) == row.name) value.entries.push_back({text.language, text.text});
    }
    if (row.value64) Mutable(*record, rec::symb::Value64).defaultText = row.value64;
    ASSERT_EQ(InsertRecord(db, record), 0u);
  }
}

class PredefinedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RuntimeInit(), 0);
    RegisterTypes(RecordTypeTable());
    ResetProcessState();
    db_ = CreateDatabase();
    AddPredefinedRecords(*db_);
    ASSERT_EQ(IndexSymbols(*db_), 0u);
  }
  void TearDown() override {
    ResetProcessState();
    db_.reset();
  }

  static void ResetProcessState() {
    Host() = VariablesHost{};
    TargetVolume() = TargetVolumeHost{};
    FreeSystemFolders();
  }

  SetupDatabase& db() { return *db_; }
  std::wstring Expand(const std::wstring& text) { return ExpandToString(*db_, text); }
  std::wstring Value(uint32_t number) { return ExpandedSymbol(*db_, number); }
  std::wstring Value(const wchar_t* name) { return ExpandedSymbol(*db_, name); }
  // The stored text, not expanded.
  std::wstring Raw(uint32_t number) {
    Record* symbol = FindSymbolByNumber(*db_, number);
    return symbol ? GetSymbolText(*symbol) : L"(missing)";
  }

  DatabasePtr db_;
};

}  // namespace vel::testing
