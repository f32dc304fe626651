/*
 * Maps a function name to its handler and runs the handler on the caller's arguments. CallFunction
 * finds the entry by bisecting the table, prepares a private copy of the arguments as the entry
 * asks, sets the expansion depth and passes the output range through. Handlers share one
 * convention: they write between first and last, where last is still a writable place for the
 * terminator, and return the end of what they wrote. The Write helpers at the bottom keep that
 * convention for texts, numbers and comparison results.
 */
#include <iterator>
#include <string>

#include "runtime/number_text.h"
#include "runtime/string_buffer.h"
#include "runtime/string_compare.h"
#include "runtime/trace_log.h"
#include "variables/function_handlers.h"
#include "variables/functions.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

// The name is used both as text and as part of an identifier: VEL_ENTRY(fdir, 1, kStrip) becomes
// {L"fdir", 1, kStrip, Function_fdir}. A new entry therefore needs a handler named in this way.
#define VEL_ENTRY(name, arity, flags) {L## #name, arity, flags, Function_##name}
constexpr uint8_t kStrip = kFunctionStripFirst;

// Sorted by name in ASCII order: FindFunction bisects it.
const FunctionEntry kFunctions[] = {
    VEL_ENTRY(dateadd, 4, 0),       VEL_ENTRY(datediff, 2, 0),      VEL_ENTRY(dateiso, 1, 0),
    VEL_ENTRY(datelocal, 1, 0),     VEL_ENTRY(datenow, 3, 0),       VEL_ENTRY(errmsg, 1, 0),
    VEL_ENTRY(eval, 1, 0),          VEL_ENTRY(fagec, 1, kStrip),    VEL_ENTRY(fagem, 1, kStrip),
    VEL_ENTRY(fbase, 1, kStrip),    VEL_ENTRY(fdatec, 1, kStrip),   VEL_ENTRY(fdatem, 1, kStrip),
    VEL_ENTRY(fdir, 1, kStrip),     VEL_ENTRY(fexist, 1, kStrip),   VEL_ENTRY(fext, 1, kStrip),
    VEL_ENTRY(fname, 1, kStrip),    VEL_ENTRY(fread, 2, kStrip),    VEL_ENTRY(froot, 1, kStrip),
    VEL_ENTRY(fsize, 1, kStrip),    VEL_ENTRY(ftimec, 1, kStrip),   VEL_ENTRY(ftimem, 1, kStrip),
    VEL_ENTRY(fverf, 1, kStrip),    VEL_ENTRY(fverfcmp, 2, kStrip), VEL_ENTRY(fverp, 1, kStrip),
    VEL_ENTRY(fverpcmp, 2, kStrip), VEL_ENTRY(ifte, 3, 0),          VEL_ENTRY(iisdata, 2, 0),
    VEL_ENTRY(iispath, 1, 0),       VEL_ENTRY(instr, 3, 0),         VEL_ENTRY(lfn, 1, kStrip),
    VEL_ENTRY(part, 3, 0),          VEL_ENTRY(rkaccess, 1, kStrip), VEL_ENTRY(service, 1, kStrip),
    VEL_ENTRY(sfn, 1, kStrip),      VEL_ENTRY(shpath, 1, 0),        VEL_ENTRY(srcpath, 1, 0),
    VEL_ENTRY(strlower, 1, 0),      VEL_ENTRY(strsubst, 3, 0),      VEL_ENTRY(strtrim, 1, 0),
    VEL_ENTRY(strupper, 1, 0),      VEL_ENTRY(syspath, 1, 0),       VEL_ENTRY(systime, 1, 0),
    VEL_ENTRY(sysval, 2, 0),        VEL_ENTRY(vercmp, 2, 0),
};
#undef VEL_ENTRY

}  // namespace

// count may be null when the caller wants just the table.
const FunctionEntry* FunctionTable(size_t* count) {
  if (count) *count = std::size(kFunctions);
  return kFunctions;
}

// Searches the half-open range low to high, so an empty range ends the loop. With 44 entries,
// "ifte" is compared with entries 22 (fverfcmp), 33 (sfn) and 28 (instr) before it is met at 25.
// An entry out of order could be missed, even though it is in the table.
const FunctionEntry* FindFunction(TextView name) {
  size_t low = 0;
  size_t high = std::size(kFunctions);
  while (low < high) {
    size_t middle = (low + high) / 2;
    int order = CompareIgnoreCase(name, kFunctions[middle].name);
    if (order == 0) return &kFunctions[middle];
    if (order < 0) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return nullptr;
}

// The result is a view, so text has to outlive it. The second test for empty matters for a lone
// quote, which the first line has already consumed.
std::wstring_view StripQuotes(TextView text) {
  std::wstring_view view = text;
  if (!view.empty() && view.front() == L'"') view.remove_prefix(1);
  if (!view.empty() && view.back() == L'"') view.remove_suffix(1);
  return view;
}

wchar_t* CallFunction(SetupDatabase* db, TextView name, const FunctionArguments& args, wchar_t* first, wchar_t* last,
                      int depth) {
  const FunctionEntry* entry = FindFunction(name);
  if (!entry) {
    std::wstring text(name);
    TraceArgs(kTraceUnknownFunction, text.c_str());
    return WriteEmpty(first, last);
  }
  // Works on a copy because args belongs to the caller. For an arity of 3, text[3] becomes empty,
  // so a surplus argument can't reach the handler.
  FunctionArguments given = args;
  for (size_t i = entry->arity; i < kFunctionArgumentCount; ++i) given.text[i] = L"";
  // Declared outside the if because given.text[0] points into it until the handler returns. The
  // copy also supplies a terminator where the closing quote was cut off.
  std::wstring stripped;
  if (entry->flags & kFunctionStripFirst) {
    stripped = StripQuotes(args[0]);
    given.text[0] = stripped.c_str();
  }
  // Has to stay in scope during the handler call: Function_eval reads this depth through
  // AmbientExpandDepth.
  AmbientDepthScope scope(depth);
  return entry->handler(db, given, first, last);
}

// ---- Helpers shared by the handlers --------------------------------------

wchar_t* WriteText(wchar_t* first, wchar_t* last, std::wstring_view text) { return CopyText(first, last, text); }

wchar_t* WriteEmpty(wchar_t* first, wchar_t* last) {
  // first == last still leaves room for the terminator; a null or passed range is left alone.
  if (first && first <= last) *first = 0;
  return first;
}

wchar_t* WriteSigned(wchar_t* first, wchar_t* last, int64_t value) { return Int64ToText(first, last, value); }

wchar_t* WriteUnsigned(wchar_t* first, wchar_t* last, uint64_t value) { return UInt64ToText(first, last, value); }

wchar_t* WriteOrder(wchar_t* first, wchar_t* last, int order) {
  return CopyText(first, last, order > 0 ? L"1" : order < 0 ? L"-1" : L"0");
}

int32_t ArgumentInt(const wchar_t* text) { return TextToInt32(text, nullptr, 10); }

}  // namespace vel
