// a113 and a114: the customer information between its three variables and
// the registry.
#include <gtest/gtest.h>

#include "engine/product_records.h"
#include "tests/setup/process_actions_fixture.h"

namespace vel {
namespace {

// Covers how a114 writes variables 415, 416 and 417 to the registry values Name, Company and
// Serial, and how a113 reads them back. The bits of CustFlags choose which of the three take part.
// Each test sets the record up, calls Load to index the database and bind the hosts, and only then
// runs an action. The registry key is a real one, so it is deleted before and after each test.
class CustomerTest : public test::ProcessActionTest {
 protected:
  void SetUp() override {
    ProcessActionTest::SetUp();
    // The process id keeps test processes that run at the same time out of each other's key.
    subkey_ = L"Software\\VelProcessTest_" + std::to_wstring(GetCurrentProcessId());
    RegDeleteTreeW(HKEY_CURRENT_USER, subkey_.c_str());
    Symbol(L"CUSTKEY", subkey_);
    customer_ = Add(rec::cust::kTag);
    Set(*customer_, rec::cust::CustKeyPath, std::wstring(L"HKEY_CURRENT_USER\\<CUSTKEY>"));
    Set(*customer_, rec::cust::ValueName1, std::wstring(L"Name"));
    Set(*customer_, rec::cust::ValueName2, std::wstring(L"Company"));
    Set(*customer_, rec::cust::ValueName3, std::wstring(L"Serial"));
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, subkey_.c_str());
    ProcessActionTest::TearDown();
  }
  std::wstring Stored(const wchar_t* name) const {
    // The size goes to RegGetValueW in bytes, not characters. An absent key, an absent value and a
    // value that is not a string all read as "<missing>".
    wchar_t text[256] = {};
    DWORD size = sizeof(text);
    if (RegGetValueW(HKEY_CURRENT_USER, subkey_.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) != 0)
      return L"<missing>";
    return text;
  }
  void Fields(const wchar_t* a, const wchar_t* b, const wchar_t* c) {
    SetSymbolValue(Db(), 415, a);
    SetSymbolValue(Db(), 416, b);
    SetSymbolValue(Db(), 417, c);
  }
  std::wstring subkey_;
  Record* customer_ = nullptr;
};

TEST_F(CustomerTest, SavedValuesAreLoadedBackAsSelected) {
  Set(*customer_, rec::cust::CustFlags, 0x3u);  // name and company
  Load();
  Fields(L"Ann", L"ACME", L"1234");
  EXPECT_EQ(Run("a114"), kActionDone);
  EXPECT_EQ(Stored(L"Name"), L"Ann");
  EXPECT_EQ(Stored(L"Company"), L"ACME");
  EXPECT_EQ(Stored(L"Serial"), L"<missing>");
  EXPECT_EQ(Get(*customer_, rec::cust::CustResolvedView), 4);

  // Flags 0x3 have bits 0 and 1 set but not bit 2, so the load must overwrite the two emptied
  // variables and leave 417 at "kept".
  Fields(L"", L"", L"kept");
  EXPECT_EQ(Run("a113"), kActionDone);
  EXPECT_EQ(Value(415), L"Ann");
  EXPECT_EQ(Value(416), L"ACME");
  EXPECT_EQ(Value(417), L"kept");
  EXPECT_EQ(RuntimeFields<CustomerRuntime>(*customer_).Values[1], L"ACME");
}

TEST_F(CustomerTest, AMissingKeyOrValueLeavesTheVariables) {
  Set(*customer_, rec::cust::CustFlags, 0x7u);
  Load();
  // SetUp deleted the key and nothing has been saved since, so the load finds no key at all. That
  // still counts as done, unlike a save that cannot create its key.
  Fields(L"Ann", L"ACME", L"1234");
  EXPECT_EQ(Run("a113"), kActionDone);
  EXPECT_EQ(Value(415), L"Ann");
  EXPECT_EQ(Value(417), L"1234");
  // Without a key path nothing is read or written.
  Set(*customer_, rec::cust::CustKeyPath, std::wstring());
  EXPECT_EQ(Run("a114"), kActionDone);
  EXPECT_EQ(Stored(L"Name"), L"<missing>");
}

TEST_F(CustomerTest, AKeyThatCannotBeCreatedFailsTheSave) {
  Set(*customer_, rec::cust::CustFlags, 0x1u);
  Set(*customer_, rec::cust::CustKeyPath, std::wstring(L"HKEY_NOSUCHROOT\\Software"));
  Load();
  EXPECT_EQ(Run("a114"), kActionFault);
}

}  // namespace
}  // namespace vel
