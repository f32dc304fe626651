#include "variables/text_expand.h"

#include <cwchar>
#include <memory>

#include "runtime/char_class.h"
#include "runtime/string_buffer.h"
#include "variables/functions.h"
#include "variables/reference_values.h"

namespace vel {
namespace {

// Output of alternatives after the first non-empty one: evaluated for their
// side effects, then dropped.
constexpr size_t kDiscardCells = 1024;

thread_local int t_ambientDepth = 0;

// The bounded writer: characters beyond last are dropped.
struct Output {
  wchar_t* at;
  wchar_t* last;
  wchar_t* trimmed;  // after the last non-white character

  void Put(wchar_t c, bool countsAsText) {
    if (at < last) {
      *at++ = c;
      if (countsAsText) trimmed = at;
    }
  }
  // After a value was written in place from `from` to `at`.
  void Advance(wchar_t* from, wchar_t* end) {
    at = end;
    for (wchar_t* p = end; p > from; --p) {
      if (!IsWhiteSpace(p[-1])) {
        trimmed = p;
        break;
      }
    }
  }
};

bool InStopSet(const wchar_t* stopSet, wchar_t c) { return stopSet && std::wcschr(stopSet, c) != nullptr; }

// The argument list after "$name(": each argument expanded with the stop set
// ",)" into its own buffer, trailing white space removed; arguments after the
// fourth are expanded and dropped. Returns the position after ")" (or the end).
const wchar_t* ExpandArguments(SetupDatabase* db, const wchar_t* s, int depth, bool* abort, wchar_t* block,
                               FunctionArguments& args) {
  wchar_t discard[kDiscardCells];
  for (size_t i = 0; i < kFunctionArgumentCount; ++i) {
    args.text[i] = block + i * kExpandArgumentCells;
    block[i * kExpandArgumentCells] = 0;
  }
  for (size_t index = 0; *s && !*abort; ++index) {
    wchar_t* buffer = index < kFunctionArgumentCount ? block + index * kExpandArgumentCells : discard;
    wchar_t* bufferLast = buffer + (index < kFunctionArgumentCount ? kExpandArgumentCells : kDiscardCells) - 1;
    const wchar_t* stop = s;
    wchar_t* trimmed = buffer;
    ExpandText(db, s, L",)", buffer, bufferLast, &stop, &trimmed, depth + 1, abort);
    *trimmed = 0;
    s = stop;
    if (*s == L',') {
      ++s;
      continue;
    }
    if (*s == L')') ++s;
    break;
  }
  return s;
}

// A reference, from the character after "<". Returns the position after it.
const wchar_t* ExpandReference(SetupDatabase* db, const wchar_t* s, Output& out, int depth, bool* abort) {
  bool haveValue = false;
  wchar_t discard[kDiscardCells];
  std::unique_ptr<wchar_t[]> argumentBlock;  // one block per function call, reused by later alternatives
  for (;;) {
    wchar_t name[kExpandNameCells];
    const wchar_t* stop = s;
    ExpandText(db, s, *s == L'$' ? L"(=>" : L"=>", name, BufferLast(name), &stop, nullptr, depth + 1, abort);
    s = stop;
    if (*abort) return s;

    wchar_t* first = haveValue ? discard : out.at;
    wchar_t* last = haveValue ? BufferLast(discard) : out.last;
    wchar_t* end;
    if (name[0] == L'$' && *s == L'(') {
      if (!argumentBlock) argumentBlock.reset(new wchar_t[kFunctionArgumentCount * kExpandArgumentCells]);
      FunctionArguments args{};
      s = ExpandArguments(db, s + 1, depth, abort, argumentBlock.get(), args);
      if (*abort) return s;
      end = CallFunction(db, name + 1, args, first, last, depth + 1);
    } else {
      end = ReferenceValue(ReferenceContext{db, depth, abort}, name, first, last);
    }
    if (!haveValue) {
      haveValue = end > out.at;
      out.Advance(out.at, end);
    }
    if (*abort) return s;
    if (*s == L'=') {
      ++s;
      continue;
    }
    if (*s == L'>') ++s;
    return s;
  }
}

}  // namespace

wchar_t* ExpandText(SetupDatabase* db, const wchar_t* source, const wchar_t* stopSet, wchar_t* first, wchar_t* last,
                    const wchar_t** stopPosition, wchar_t** trimmedEnd, int depth, bool* abort) {
  bool localAbort = false;
  if (!abort) abort = &localAbort;
  const bool writable = first && first <= last;
  Output out{writable ? first : nullptr, writable ? last : nullptr, writable ? first : nullptr};
  const wchar_t* s = source ? source : L"";

  if (*s && !*abort) {
    if (depth >= kExpandDepthLimit) {
      *abort = true;
      s += std::wcslen(s);
    }
    while (*s && !*abort) {
      wchar_t c = *s;
      if (c == L'`') {
        if (s[1] == L'`') {  // a doubled backquote outside a section
          out.Put(L'`', true);
          s += 2;
          continue;
        }
        for (++s; *s; ++s) {  // a quoted section, copied as it is
          if (*s == L'`') {
            if (s[1] != L'`') {
              ++s;
              break;
            }
            ++s;  // a doubled backquote inside gives one
          }
          out.Put(*s, true);
        }
        continue;
      }
      if (InStopSet(stopSet, c)) break;
      if (c == L'<' && s[1] != 0 && !IsWhiteSpace(s[1])) {
        s = ExpandReference(db, s + 1, out, depth, abort);
        continue;
      }
      out.Put(c, !IsWhiteSpace(c));
      ++s;
    }
  }

  if (stopPosition) *stopPosition = s;
  if (trimmedEnd) *trimmedEnd = out.trimmed ? out.trimmed : first;
  if (!writable) return first;
  *out.at = 0;
  return out.at;
}

wchar_t* ExpandText(SetupDatabase& db, const wchar_t* source, wchar_t* first, wchar_t* last) {
  bool abort = false;
  return ExpandText(&db, source, nullptr, first, last, nullptr, nullptr, t_ambientDepth, &abort);
}

std::wstring ExpandToString(SetupDatabase& db, const wchar_t* source) {
  if (!source || !*source) return {};
  std::unique_ptr<wchar_t[]> scratch(new wchar_t[kExpandScratchCells]);
  wchar_t* end = ExpandText(db, source, scratch.get(), scratch.get() + kExpandScratchCells - 1);
  return std::wstring(scratch.get(), end);
}

bool ExpandInPlace(SetupDatabase& db, std::wstring& field) {
  std::wstring expanded = ExpandToString(db, field);
  if (expanded == field) return false;
  field = std::move(expanded);
  return true;
}

bool ExpandWindowText(SetupDatabase& db, HWND window) {
  int length = GetWindowTextLengthW(window);
  if (length <= 0) return false;
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
  std::wstring expanded = ExpandToString(db, text);
  if (expanded == text) return false;
  return SetWindowTextW(window, expanded.c_str()) != FALSE;
}

int AmbientExpandDepth() { return t_ambientDepth; }

AmbientDepthScope::AmbientDepthScope(int depth) : saved_(t_ambientDepth) { t_ambientDepth = depth; }
AmbientDepthScope::~AmbientDepthScope() { t_ambientDepth = saved_; }

}  // namespace vel
