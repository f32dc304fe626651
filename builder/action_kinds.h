#pragma once
// The action types a project file can name by a friendly name ("set_variable")
// besides their tags ("a213"), with the built-in string each shows as its
// status text when the action gives no description of its own.
#include <cstdint>
#include <string>
#include <string_view>

namespace vel::builder {

struct ActionKind {
  const wchar_t* name;     // friendly name in the project file
  const char* tag;         // record type tag
  uint32_t descriptionId;  // built-in string of the status text
};

// By friendly name or tag; null when neither.
const ActionKind* FindActionKind(std::wstring_view nameOrTag);
// The friendly names, in table order, separated by ", ".
std::wstring FriendlyActionNames();
// The built-in description string of a tag; 0 for a type without one here.
uint32_t DefaultDescriptionId(uint32_t tag);

}  // namespace vel::builder
