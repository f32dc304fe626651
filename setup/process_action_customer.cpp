// a113 and a114: the customer information (user name, organisation and the
// like) of the "cust" record lives in three variables while the wizard runs;
// a113 fills them from the registry of an earlier installation, a114 writes
// them there.
#include <windows.h>

#include <array>
#include <string>

#include "engine/product_records.h"
#include "items/registry_keys.h"
#include "runtime/handles.h"
#include "runtime/registry_query.h"
#include "setup/process_actions.h"
#include "variables/symbols.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

constexpr uint32_t kSymbolUserField1 = 415;  // UserField1; 416 and 417 follow

const std::wstring& ValueName(const Record& customer, size_t index) {
  switch (index) {
    case 0: return Get(customer, rec::cust::ValueName1);
    case 1: return Get(customer, rec::cust::ValueName2);
    default: return Get(customer, rec::cust::ValueName3);
  }
}

bool Selected(const Record& customer, size_t index) { return (Get(customer, rec::cust::CustFlags) >> index) & 1u; }

std::array<std::wstring, 3>& StartValues(SetupDatabase& db, Record& customer) {
  std::array<std::wstring, 3>& values = RuntimeFields<CustomerRuntime>(customer).Values;
  for (size_t i = 0; i < values.size(); ++i) {
    Record* symbol = FindSymbolByNumber(db, kSymbolUserField1 + static_cast<uint32_t>(i));
    values[i] = symbol ? GetSymbolText(*symbol) : std::wstring();
  }
  return values;
}

void StoreValues(SetupDatabase& db, const std::array<std::wstring, 3>& values) {
  for (size_t i = 0; i < values.size(); ++i)
    SetSymbolValue(db, kSymbolUserField1 + static_cast<uint32_t>(i), TextView(values[i]));
}

// Opens (or creates) the key in the record's view; the view the registry
// used is kept in the record, which is saved with the database.
DWORD OpenCustomerKey(SetupDatabase& db, Record& customer, bool create, UniqueKey& key) {
  std::wstring path = ExpandToString(db, Get(customer, rec::cust::CustKeyPath));
  int32_t view = Get(customer, rec::cust::CustRegistryView);
  int32_t reported = Get(customer, rec::cust::CustResolvedView);
  DWORD error = create ? CreateRegKey(path, {}, view, KEY_READ | KEY_WRITE, key, nullptr, &reported)
                       : OpenRegKey(path, {}, view, KEY_READ, key, &reported);
  Set(customer, rec::cust::CustResolvedView, reported);
  return error;
}

}  // namespace

int32_t ExecuteLoadCustomer(Record&, SetupDatabase& db, const EventBlock*) {
  Record* customer = SingleRecord(db, rec::cust::kTag);
  if (!customer) return kActionDone;
  std::array<std::wstring, 3>& values = StartValues(db, *customer);
  UniqueKey key;
  if (!Get(*customer, rec::cust::CustKeyPath).empty() && OpenCustomerKey(db, *customer, false, key) == 0) {
    for (size_t i = 0; i < values.size(); ++i) {
      std::wstring text;
      if (Selected(*customer, i) && RegQueryString(key.get(), ValueName(*customer, i).c_str(), text) == 0)
        values[i] = std::move(text);
    }
  }
  StoreValues(db, values);
  return kActionDone;
}

int32_t ExecuteSaveCustomer(Record&, SetupDatabase& db, const EventBlock*) {
  Record* customer = SingleRecord(db, rec::cust::kTag);
  if (!customer) return kActionDone;
  std::array<std::wstring, 3>& values = StartValues(db, *customer);
  if (!Get(*customer, rec::cust::CustKeyPath).empty()) {
    UniqueKey key;
    if (OpenCustomerKey(db, *customer, true, key) != 0) return kActionFault;
    for (size_t i = 0; i < values.size(); ++i) {
      if (!Selected(*customer, i)) continue;
      const std::wstring& value = values[i];
      RegSetValueExW(key.get(), ValueName(*customer, i).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
  }
  StoreValues(db, values);
  return kActionDone;
}

}  // namespace vel
