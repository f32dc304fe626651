#include "setup/command_line_trace.h"

#include "runtime/command_line.h"
#include "runtime/trace_log.h"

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
    if (!executable && IsPasswordOption(token) && token.size() > 3) {
      while (*start >= 1 && *start <= 32) ++start;  // keep the blanks before the token
      out.append(copied, start);
      out.append(token, 0, 3);
      out.append(kHiddenValue);
      copied = cursor;
    }
    executable = false;
  }
  out.append(copied);
  return out;
}

}  // namespace vel
