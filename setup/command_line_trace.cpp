#include "setup/command_line_trace.h"

#include "runtime/command_line.h"
#include "runtime/trace_log.h"
#include "setup/prepare_setup.h"

namespace vel {
namespace {

bool IsPasswordOption(const std::wstring& token) {
  return token.size() >= 3 && (token[0] == L'/' || token[0] == L'-') && (token[1] == L'p' || token[1] == L'P') &&
         token[2] == L':';
}

}  // namespace

std::wstring CommandLineForTrace(const wchar_t* commandLine) {
  if (!commandLine) return {};
  std::wstring out;
  std::wstring token;
  wchar_t first = 0;
  const wchar_t* cursor = commandLine;
  const wchar_t* copied = commandLine;  // everything before this is in out
  bool executable = true;
  for (;;) {
    const wchar_t* start = cursor;
    if (!NextCommandLineToken(cursor, token, first)) break;
    std::wstring_view name, value;
    if (!executable && IsPasswordOption(token) && token.size() > 3) {
      while (*start >= 1 && *start <= 32) ++start;  // keep the blanks before the token
      out.append(copied, start);
      out.append(token, 0, 3);
      out.append(kHiddenValue);
      copied = cursor;
    } else if (!executable && SplitAssignment(token, name, value) && !value.empty()) {
      // Whether the variable is hidden is known only once the package is
      // loaded; its assignment is traced then, with the value unless it is.
      while (*start >= 1 && *start <= 32) ++start;
      out.append(copied, start);
      out.append(name);
      out.append(L"=");
      out.append(kHiddenValue);
      copied = cursor;
    }
    executable = false;
  }
  out.append(copied);
  return out;
}

}  // namespace vel
