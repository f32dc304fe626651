#pragma once
// The process actions against a database built record by record in the
// test: a fresh SetupState with the hosts bound as the run binds them, a
// product record, the built-in variables the actions read and a scratch
// folder. Every test runs quiet (the message boxes take their quiet
// answers) unless it says otherwise.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "containers/object_store.h"
#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "engine/record_index.h"
#include "engine/size_totals.h"
#include "setup/item_kinds.h"
#include "setup/prepare_setup_hosts.h"
#include "setup/process_actions.h"
#include "setup/run_driver_hosts.h"
#include "setup/setup_state.h"
#include "tests/runtime/scratch_folder.h"
#include "tests/setup/setup_test_support.h"
#include "variables/symbols.h"
#include "variables/variables_host.h"

namespace vel::test {

struct NumberedSymbol {
  uint32_t number;
  const wchar_t* name;
};
// The built-in variables the process actions read and write.
inline constexpr NumberedSymbol kProcessSymbols[] = {
    {409, L"VelProductFolder"}, {415, L"UserField1"},  {416, L"UserField2"},     {417, L"UserField3"},
    {424, L"LogonUser"},        {426, L"PRIMARYFOLDER"}, {502, L"VlsExitCode"},  {505, L"VlsQuiet"},
    {506, L"VlsRebootMode"},    {507, L"VlsRebootRequired"}, {508, L"VlsRunMode"}, {509, L"VlsStatus"},
    {510, L"VlsFilesInUse"},    {523, L"VlsInstallLevel"},
};

class ProcessActionTest : public SetupStateTest {
 protected:
  void SetUp() override {
    SetupStateTest::SetUp();
    RegisterTypes(RecordTypeTable());
    ASSERT_EQ(BindItemKinds(), 0u);
    Host() = VariablesHost{};
    CurrentSizeTotals() = SizeTotals{};
    scratch_ = std::make_unique<ScratchFolder>(L"process");
    db_ = CreateDatabase();
    product_ = Add(rec::inst::kTag);
    for (const NumberedSymbol& symbol : kProcessSymbols) ASSERT_NE(CreateSymbol(*db_, symbol.number, symbol.name, L""), nullptr);
    S().SetupMode = kModeInstall;
    S().QuietLevel = 1;
    S().FreshPackage = 1;
    S().ScopeOption = -1;
    S().RebootOption = 0;
  }
  void TearDown() override {
    UnbindRunHosts();
    UnbindSetupHosts();
    Host() = VariablesHost{};
    CurrentSizeTotals() = SizeTotals{};
    S().Database = nullptr;
    db_.reset();
    scratch_.reset();
    SetupStateTest::TearDown();
  }

  SetupState& S() const { return *CurrentSetup(); }
  SetupDatabase& Db() const { return *db_; }
  Record& Product() const { return *product_; }
  const ScratchFolder& Scratch() const { return *scratch_; }

  Record* Add(uint32_t tag, uint64_t id = 0) {
    RecordPtr record = CreateRecord(*db_, tag, id ? id : NewRecordId());
    Record* raw = record.get();
    EXPECT_EQ(InsertRecord(*db_, record), 0u);
    return raw;
  }
  Record* Symbol(const std::wstring& name, const std::wstring& value) { return CreateSymbol(*db_, 0, name, value); }
  std::wstring Value(uint32_t number) const {
    Record* symbol = FindSymbolByNumber(*db_, number);
    return symbol ? GetSymbolText(*symbol) : L"<missing>";
  }

  // Indexes the database, loads it into the state and binds the hosts as the
  // run does; the mirrored variables get the state's values.
  void Load() {
    ASSERT_EQ(IndexDatabase(*db_), 0u);
    S().Database = db_.get();
    BindSetupHosts();
    ASSERT_EQ(BindRunHosts(), 0u);
    Publish();
  }
  // The mirrored variables take the state's values (the run reads them back
  // once it has begun).
  void Publish() {
    SetSymbolInteger(*db_, 502, static_cast<int32_t>(S().ExitCode));
    SetSymbolInteger(*db_, 505, static_cast<int32_t>(S().QuietLevel));
    SetSymbolInteger(*db_, 506, S().RebootOption);
    SetSymbolInteger(*db_, 507, static_cast<int32_t>(S().RebootNeeded));
    SetSymbolInteger(*db_, 508, static_cast<int32_t>(S().SetupMode));
    SetSymbolInteger(*db_, 509, S().InstallStatus);
    SetSymbolInteger(*db_, 510, static_cast<int32_t>(S().DeferredReplace));
  }
  // Every trace line of the code, each as its fields after the header.
  std::vector<std::string> Traces(const char* code) const {
    std::vector<std::string> out;
    for (const std::string& line : SplitLines(Log())) {
      if (line.compare(0, 8, code) != 0) continue;
      size_t at = line.find('|');
      for (int i = 0; i < 2 && at != std::string::npos; ++i) at = line.find('|', at + 1);
      std::string fields = at == std::string::npos ? std::string() : line.substr(at + 1);
      if (!fields.empty() && fields.back() == '\r') fields.pop_back();
      out.push_back(fields);
    }
    return out;
  }

  // Runs the action type's Execute slot through its bound handler table.
  int32_t Run(const char (&tag)[5], const EventBlock* context = nullptr) {
    Record* action = Add(MakeTag(tag));
    const ActionHandlerTable* table = HandlersOf(*action);
    EXPECT_NE(table, nullptr) << tag;
    if (!table || !table->Execute) return -100;
    return table->Execute(*action, *db_, context);
  }

 private:
  std::unique_ptr<ScratchFolder> scratch_;
  DatabasePtr db_;
  Record* product_ = nullptr;
};

}  // namespace vel::test
