#pragma once
// Test helpers: a setup database with symbols, fresh host hooks per test and
// records of the other kinds that references look up.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "containers/record_types.h"
#include "runtime/runtime_context.h"
#include "tests/runtime/log_capture.h"
#include "variables/symbols.h"
#include "variables/text_expand.h"
#include "variables/variables_host.h"

namespace vel::testing {

class VariablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RuntimeInit(), 0);
    // Each test's trace lines start in an empty log (a LogCapture takes the
    // log over with whatever it holds).
    LogClose();
    DeleteFileW(LogPath().c_str());
    RegisterTypes(RecordTypeTable());
    Host() = VariablesHost{};
    db_ = CreateDatabase();
  }
  void TearDown() override {
    Host() = VariablesHost{};
    db_.reset();
  }

  SetupDatabase& db() { return *db_; }

  Record* Symbol(const std::wstring& name, const std::wstring& value, uint32_t number = 0, uint32_t flags = 0) {
    Record* symbol = CreateSymbol(*db_, number, name, value, flags);
    EXPECT_NE(symbol, nullptr) << "symbol " << Utf8(name);
    return symbol;
  }

  std::wstring Expand(const std::wstring& text) { return ExpandToString(*db_, text); }

  // A component record with a name and a folder text.
  Record* Component(const std::wstring& name, const std::wstring& folder, int32_t installed = 0) {
    RecordPtr record = CreateRecord(*db_, rec::cmp9::kTag, NewRecordId());
    Set(*record, rec::cmp9::Name, name);
    Set(*record, rec::cmp9::Folder, folder);
    Set(*record, rec::cmp9::ComponentInstalled, installed);
    Record* raw = record.get();
    EXPECT_EQ(InsertRecord(*db_, record), 0u);
    return raw;
  }

  DatabasePtr db_;
};

}  // namespace vel::testing
