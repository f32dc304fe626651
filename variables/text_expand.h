#pragma once
// The text expander: copies a text, replacing each reference between "<" and
// ">" by its value. A reference is one or more alternatives separated by "="
// ("<A=B=!text>": the first non-empty one wins); the first character of an
// alternative's name selects its kind: "!" literal text, "?" raw symbol
// value, "%" environment variable, "#" INI value or file record path, "$("
// built-in function, "$" component folder, "@" registry value, anything else
// the named symbol's value, expanded. Backquotes quote: "`<x>`" is output as
// "<x>", and "``" gives one backquote.
#include <windows.h>

#include <string>

#include "runtime/text_view.h"

namespace vel {

struct SetupDatabase;

// Nesting limit: at this depth the abort flag stops the whole expansion.
inline constexpr int kExpandDepthLimit = 64;
// Buffer sizes in cells (terminator included).
inline constexpr size_t kExpandNameCells = 520;
inline constexpr size_t kExpandArgumentCells = 16384;
inline constexpr size_t kExpandScratchCells = 131072;

// The core. Copies source into (first, last) until its end, a character of
// stopSet (null: none; not consumed) or the abort flag. Characters beyond
// last are dropped while scanning goes on. stopPosition receives the address
// in source where scanning ended; trimmedEnd the address after the last
// output character that was not white space (quoted output counts as non-
// white). Returns the terminator's address. db may be null: then only the
// references that need no database produce values.
wchar_t* ExpandText(SetupDatabase* db, const wchar_t* source, const wchar_t* stopSet, wchar_t* first, wchar_t* last,
                    const wchar_t** stopPosition, wchar_t** trimmedEnd, int depth, bool* abort);

// The convenience forms: no stop set, a fresh abort flag. They start at
// depth 0, or, when called while a built-in function runs (a condition of
// "ifte", "eval"), at that function's depth, so that recursion through
// functions ends at the same limit.
wchar_t* ExpandText(SetupDatabase& db, const wchar_t* source, wchar_t* first, wchar_t* last);
// Expands into a scratch buffer of 131072 cells and returns the result.
std::wstring ExpandToString(SetupDatabase& db, const wchar_t* source);
inline std::wstring ExpandToString(SetupDatabase& db, const std::wstring& source) {
  return ExpandToString(db, source.c_str());
}
// Replaces field by its expansion when that differs; true when it changed.
bool ExpandInPlace(SetupDatabase& db, std::wstring& field);
// Expands the window's text and sets it only when the result differs; true
// when it was set.
bool ExpandWindowText(SetupDatabase& db, HWND window);

// The depth at which the convenience forms start now (0 outside functions).
int AmbientExpandDepth();

// Sets the ambient depth for the lifetime of the object (built-in function
// calls use it).
class AmbientDepthScope {
 public:
  explicit AmbientDepthScope(int depth);
  ~AmbientDepthScope();
  AmbientDepthScope(const AmbientDepthScope&) = delete;
  AmbientDepthScope& operator=(const AmbientDepthScope&) = delete;

 private:
  int saved_;
};

}  // namespace vel
