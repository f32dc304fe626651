#pragma once
// The built-in functions that a reference "<$name(arguments)>" calls: one
// table sorted by name (ASCII order), looked up ignoring ASCII case.
#include <cstddef>
#include <cstdint>

#include "runtime/text_view.h"

namespace vel {

struct SetupDatabase;

inline constexpr size_t kFunctionArgumentCount = 4;

// Arguments 1 to 4, already expanded, trailing white space removed, empty
// when not given.
struct FunctionArguments {
  const wchar_t* text[kFunctionArgumentCount];
  const wchar_t* operator[](size_t index) const { return text[index]; }
};

// Writes the result into (first, last) and returns its terminator. db may be
// null for the functions that need no database.
using FunctionHandler = wchar_t* (*)(SetupDatabase* db, const FunctionArguments& args, wchar_t* first,
                                     wchar_t* last);

enum FunctionFlags : uint8_t {
  kFunctionStripFirst = 1u << 0,  // argument 1 loses a double quote at its start and one at its end
};

struct FunctionEntry {
  const wchar_t* name;
  uint8_t arity;  // arguments the function reads (the others are ignored)
  uint8_t flags;
  FunctionHandler handler;
};

// The table, sorted by name; count receives its length.
const FunctionEntry* FunctionTable(size_t* count);
// The entry for a name (ASCII case ignored), or null.
const FunctionEntry* FindFunction(TextView name);

// Calls the named function: strips argument 1 when the entry says so, runs
// the handler with the ambient expansion depth set to depth. An unknown name
// traces 0x7A03B (name) and writes nothing.
wchar_t* CallFunction(SetupDatabase* db, TextView name, const FunctionArguments& args, wchar_t* first, wchar_t* last,
                      int depth);

// Removes a double quote at the start and one at the end (each on its own).
std::wstring_view StripQuotes(TextView text);

}  // namespace vel
