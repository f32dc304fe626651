#pragma once
// The "AddOns" list of a main product: one string value per installed add-on,
// named by the add-on's ProductKeyName and holding its uninstall key name
// (410 UninstallKey). An add-on (ProductFlags bit 7) enters itself into its
// main product's key (450 UninstallMainRegPath) when it registers and takes
// itself out when it is removed; the main product reads its own list (under
// 411 UninstallRegPath) to remove and repair its add-ons. Every key is opened
// in the product key's registry view.
#include <windows.h>

#include <string>
#include <vector>

#include "containers/object_store.h"

namespace vel {

struct AddOnEntry {
  std::wstring name;  // the add-on's ProductKeyName
  std::wstring key;   // its uninstall key name
};

// Not an add-on: 0 and nothing written. Otherwise opens or creates "AddOns"
// below the main product's key (failure: trace 0x7C003 "%s|%lu" with the key
// path and the error, return it) and writes the value ProductKeyName =
// UninstallKey (failure: trace 0x7C025 "%s|%lu" with the name and the error,
// return it); success traces 0x7401F "%s|%s|%s" (key path, name, value).
DWORD RegisterAddOn(SetupDatabase& db);

// Not an add-on: nothing. Otherwise opens "AddOns" below the main product's
// key (silently nothing when it does not open), deletes the value
// ProductKeyName and traces 0x7401D "%s|%s|%lu" (key path, name, result).
void UnregisterAddOn(SetupDatabase& db);

// The string values of "AddOns" below the product's own key, in the order
// the registry lists them; empty when the key is missing. Values of other
// types are skipped.
std::vector<AddOnEntry> ProductAddOns(SetupDatabase& db);

}  // namespace vel
