/*
 * Provides the process-wide setup and the per-test state for tests that build setup records by
 * hand. EngineEnvironment starts the runtime and registers the record types; EngineTest then gives
 * a test clean global hosts, a log and an empty database. Add and the helpers built on it insert a
 * record and return a raw pointer, and records refer to each other by id. Index() turns those ids
 * into the database's lists and component tree, so tests create and link records first, index, and
 * then query.
 */
#pragma once
// Test helpers for the product records: a database built record by record,
// fresh engine and variables hooks per test, and the trace log captured.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "containers/record_types.h"
#include "engine/component_records.h"
#include "engine/product_host.h"
#include "engine/record_index.h"
#include "runtime/runtime_context.h"
#include "tests/runtime/log_capture.h"
#include "variables/symbols.h"
#include "variables/variables_host.h"

namespace vel::testing {

class EngineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // A failed assertion returns from SetUp at once, so no types are registered without a running
    // runtime.
    ASSERT_EQ(RuntimeInit(), 0);
    RegisterTypes(RecordTypeTable());
  }
  void TearDown() override { UnregisterTypes(); }
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Host() = VariablesHost{};
    CurrentProductHost() = ProductHost{};
    CurrentProductHost().activeCpu = 0x100;
    CurrentProductHost().supportedCpus = 0x100;
    // The host keeps the address of a fixture member, so TearDown has to replace the host before
    // the fixture is destroyed.
    CurrentProductHost().totals = &totals_;
    // The lambda captures nothing and so can only read static data, which is why mode_ is static.
    // Its value outlives a test and is therefore set again below.
    CurrentProductHost().setupMode = [] { return mode_; };
    mode_ = 1;
    SetItemLinkResolver(nullptr);
    // Every test starts a log of its own: lines of earlier tests never leak in.
    log_ = std::make_unique<LogCapture>(L"engine_test");
    db_ = CreateDatabase();
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp: the database goes while the log and the hosts are
    // still in place.
    db_.reset();
    log_.reset();
    SetItemLinkResolver(nullptr);
    CurrentProductHost() = ProductHost{};
    Host() = VariablesHost{};
  }

  SetupDatabase& db() { return *db_; }

  // Id 0 asks for a new id. The raw pointer stays usable because the database holds the record; it
  // must not be used after db_ is reset or replaced.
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
  std::wstring SymbolText(uint32_t number) {
    Record* symbol = FindSymbolByNumber(*db_, number);
    // The marker keeps an absent symbol apart from one whose text is empty.
    return symbol ? GetSymbolText(*symbol) : L"<missing>";
  }

  Record* Product(uint32_t flags = 0) {
    Record* product = Add(rec::inst::kTag);
    Set(*product, rec::inst::ProductFlags, flags);
    return product;
  }

  // A component available on x64 that is selected by default (empty condition).
  Record* Component(const std::wstring& name, int32_t selection = 3, uint32_t flags = 0) {
    Record* component = Add(rec::cmp9::kTag);
    Set(*component, rec::cmp9::Name, name);
    Set(*component, rec::cmp9::Selection, selection);
    Set(*component, rec::cmp9::ComponentFlags, flags);
    // Both masks contain 0x100, which is the active CPU and the supported value set in SetUp.
    Set(*component, rec::cmp9::CpuMask, 0x101u);
    Set(*component, rec::cmp9::PlatformMask, 0x100u);
    Set(*component, rec::cmp9::StateIfTrue, 3);
    Set(*component, rec::cmp9::StateIfFalse, 2);
    return component;
  }
  // Stores the id without a check, in call order. Duplicates, cycles and wrong types can be built
  // this way on purpose; they are sorted out when indexing.
  static void AddChild(Record& parent, const Record& child) { Mutable(parent, rec::cmp9::Children).push_back(child.id); }
  static void AddTop(Record& product, const Record& component) {
    Mutable(product, rec::inst::Components).push_back(component.id);
  }

  Record* Language(LANGID id, uint32_t flags = 0) {
    Record* language = Add(rec::lang::kTag);
    // The language id takes the low 16 bits and 1252 the high ones: 0x0409 gives 0x04E40409.
    Set(*language, rec::lang::LangId, static_cast<uint32_t>(id) | (1252u << 16));
    Set(*language, rec::lang::LangFlags, flags);
    return language;
  }

  // A failure here leaves only this helper, not the calling test, which goes on with whatever was
  // indexed.
  void Index() { ASSERT_EQ(IndexDatabase(*db_), 0u); }

  static int32_t Selection(const Record& component) { return Get(component, rec::cmp9::Selection); }

  std::vector<std::string> Lines(uint32_t code) const { return log_->Lines(code); }

  static inline uint32_t mode_ = 1;
  std::unique_ptr<LogCapture> log_;
  SizeTotals totals_;
  DatabasePtr db_;
};

}  // namespace vel::testing
