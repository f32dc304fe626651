#pragma once
// The values of the reference kinds other than function calls, selected by
// the first character of an alternative's expanded name.
#include <string>

#include "runtime/text_view.h"

namespace vel {

struct SetupDatabase;
struct Record;

struct ReferenceContext {
  SetupDatabase* db;
  int depth;  // the depth of the text holding the reference
  bool* abort;
};

// Writes the value of the reference whose expanded name is name into
// (first, last) and returns the terminator.
wchar_t* ReferenceValue(const ReferenceContext& context, const wchar_t* name, wchar_t* first, wchar_t* last);

// The file record whose key equals the text (ASCII case ignored), by
// bisection of the database's file index, which is sorted by SortFileIndex.
Record* FindFileByKey(const SetupDatabase& db, TextView key);
// The key of a file record: the name it was authored with.
const std::wstring& FileKey(const Record& file);
// Sorts the file index by key.
void SortFileIndex(SetupDatabase& db);

// The component or feature record with this name (ASCII case ignored), or null.
Record* FindComponentByName(SetupDatabase& db, TextView name);

}  // namespace vel
