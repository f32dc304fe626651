/*
 * Builds a new symbol database for each test and lends the fixture's own fields to the shared
 * user-interface context by address. Code under test then writes straight into members such as
 * progress_, and a test steers it by assigning to those members. Symbol and SetSymbol go to db_
 * instead, so they still work while a test has set database_ to null. TearDown resets the context
 * before it frees the database.
 */
#pragma once
// A run as the user interface sees it: the runtime, the built-in strings in a
// chosen language, a database holding the symbols the progress model and the
// message box use, and the user-interface context bound to them.
#include <gtest/gtest.h>

#include <string>

#include "containers/object_store.h"
#include "containers/record_types.h"
#include "containers/type_registry.h"
#include "containers/resource_load.h"
#include "containers/resource_strings.h"
#include "runtime/runtime_context.h"
#include "ui/progress_model.h"
#include "ui/ui_host.h"
#include "variables/symbols.h"

namespace vel::test {

class UiRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RuntimeInit(), 0);
    ASSERT_EQ(LoadResourceContainer(nullptr, kResourceContainerId, &container_), 0u);
    SetRunResources(container_.get(), 0x0409);
    RegisterTypes(RecordTypeTable());
    db_ = CreateDatabase();
    for (auto [number, name, value] : kSymbols) ASSERT_NE(CreateSymbol(*db_, number, name, value), nullptr) << name;
    ResetUiHost();
    database_ = db_.get();
    UiHost& host = UiContext();
    host.database = &database_;
    host.productName = &productName_;
    host.rightToLeft = &rightToLeft_;
    host.progress = &progress_;
    // A lambda that captures nothing can serve as a plain callback, but it reaches only static
    // members, so quietLevel_ is static and must be set back to 0 for each test.
    host.quietLevel = [] { return quietLevel_; };
    quietLevel_ = 0;
  }
  void TearDown() override {
    ResetUiHost();
    db_.reset();
    // The run's resources are unset before the container that holds them is freed.
    SetRunResources(nullptr, 0);
    container_.reset();
    RuntimeShutdown();
  }

  // The number must belong to an existing symbol, as the lookup's result is dereferenced at once.
  std::wstring Symbol(uint32_t number) { return GetSymbolText(*FindSymbolByNumber(*db_, number)); }
  void SetSymbol(uint32_t number, const wchar_t* text) { SetSymbolValue(*db_, number, text); }

  struct SymbolRow {
    uint32_t number;
    const wchar_t* name;
    const wchar_t* value;
  };
  static constexpr SymbolRow kSymbols[] = {
      {500, L"VlsActionItem", L""},    {501, L"VlsActionName", L""},       {504, L"VlsProgress", L""},
      {505, L"VlsQuiet", L"0"},        {527, L"VlsProgressRange", L""},    {528, L"VlsProgressPos", L""},
      {530, L"VlsMBTimeOut", L"300"},  {404, L"ProductName", L"Demo Product"},
  };

  static inline uint32_t quietLevel_ = 0;
  ResourceContainerBlock container_;
  DatabasePtr db_;
  SetupDatabase* database_ = nullptr;
  std::wstring productName_;
  uint32_t rightToLeft_ = 0;
  ProgressModel progress_;
};

}  // namespace vel::test
