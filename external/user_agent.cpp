/*
 * Builds the agent text of a download from a format. BuildUserAgent gathers one snapshot of the
 * machine, the process and the setup program, then hands it to FormatUserAgent, which walks the
 * format once and asks Placeholder about the character after each "%". Formatting reads only its
 * two arguments, so a placeholder used twice in one format gets the same value both times.
 */
#include "external/user_agent.h"

#include <windows.h>

#include <urlmon.h>

#include "runtime/format.h"
#include "runtime/random.h"
#include "runtime/runtime_context.h"
#include "runtime/version_info.h"

namespace vel {
namespace {

uint32_t LayoutEngineMajor(uint32_t engineMajor) {
  if (engineMajor == 0) return 0;
  if (engineMajor <= 7) return 3;
  if (engineMajor >= 11) return 7;
  return engineMajor - 4;  // 8 -> 4, 9 -> 5, 10 -> 6
}

std::wstring Pair(uint32_t first, uint32_t second) { return FormatText(L"%u.%u", first, second); }

// One placeholder's text; false for a character that stands for itself.
bool Placeholder(wchar_t letter, const UserAgentFacts& facts, std::wstring& out) {
  switch (letter) {
    case L'M': out = facts.engineMajor < 9 ? L"4.0" : L"5.0"; return true;
    case L'I': out = Pair(facts.engineMajor, facts.engineMinor); return true;
    case L'E': out = Pair(LayoutEngineMajor(facts.engineMajor), 0); return true;
    case L'W': out = Pair(facts.windowsMajor, facts.windowsMinor); return true;
    case L'B': out = FormatText(L"%u", facts.windowsBuild); return true;
    case L'A': out = facts.application; return true;
    case L'D': out = facts.date; return true;
    case L'T': out = facts.time; return true;
    case L'P': out = FormatText(L"%u", facts.processId); return true;
    case L'R': out = FormatText(L"%u", (facts.random1 >> 16) ^ (facts.random1 & 0xFFFF)); return true;
    case L'V': out = Pair(facts.random2 >> 16, facts.random2 & 0xFFFF); return true;
    case L'@':
      // The nested call ends after one level because the default format holds no %@; adding one
      // there would recurse without end whenever systemAgent is empty.
      out = facts.systemAgent.empty() ? FormatUserAgent(kDefaultUserAgentFormat, facts) : facts.systemAgent;
      return true;
    default: return false;
  }
}

// The setup program's product name (its file name when the resource has
// none) and product version.
std::wstring ApplicationText() {
  const RuntimeContext* context = Runtime();
  wchar_t self[MAX_PATH * 4];
  std::wstring path = context ? context->executablePath
                              : std::wstring(self, GetModuleFileNameW(nullptr, self, MAX_PATH * 4));
  VersionInfo info;
  const bool haveInfo = OpenVersionInfo(path.c_str(), info) == 0;
  const wchar_t* name = haveInfo ? VersionString(info, L"ProductName") : nullptr;
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole path
  // becomes the name.
  std::wstring text = name && *name ? name : path.substr(path.find_last_of(L"\\/") + 1);
  const wchar_t* version = haveInfo ? VersionString(info, L"ProductVersion") : nullptr;
  if (version && *version) return text + L" " + version;
  const VS_FIXEDFILEINFO* fixed = haveInfo ? FixedFileInfo(info) : nullptr;
  const DWORD ms = fixed ? fixed->dwProductVersionMS : 0, ls = fixed ? fixed->dwProductVersionLS : 0;
  return text + FormatText(L" %u.%u.%u.%u", HIWORD(ms), LOWORD(ms), HIWORD(ls), LOWORD(ls));
}

std::wstring SystemAgent() {
  char agent[1024] = {};
  DWORD size = sizeof(agent);
  if (FAILED(ObtainUserAgentString(0, agent, &size))) return {};
  agent[sizeof(agent) - 1] = '\0';
  // With length -1 the count includes the terminator: "abc" gives 4, so wide holds 3 characters
  // and the second call writes its null onto the string's own terminator. A count of 0 (failure)
  // or 1 (empty text) leaves wide empty.
  const int n = MultiByteToWideChar(CP_ACP, 0, agent, -1, nullptr, 0);
  std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_ACP, 0, agent, -1, wide.data(), n);
  return wide;
}

}  // namespace

std::wstring FormatUserAgent(const std::wstring& format, const UserAgentFacts& facts) {
  std::wstring out;
  for (size_t i = 0; i < format.size() && out.size() < kUserAgentMaxChars; ++i) {
    if (format[i] != L'%') {
      out.push_back(format[i]);
      continue;
    }
    if (++i == format.size()) break;
    std::wstring part;
    if (Placeholder(format[i], facts, part)) {
      out += part;
    } else {
      out.push_back(format[i]);
    }
  }
  // The loop tests the length only before each step, so one long replacement can overshoot: 250
  // characters plus a part of 20 make 270, cut here to 255.
  if (out.size() > kUserAgentMaxChars) out.resize(kUserAgentMaxChars);
  return out;
}

UserAgentFacts GatherUserAgentFacts() {
  UserAgentFacts facts;
  wchar_t system[MAX_PATH];
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  VS_FIXEDFILEINFO engine{};
  // A length of MAX_PATH or more is the size the buffer would have needed, not what was written,
  // so it must not be used to read system. On failure the engine version stays at its default.
  if (length > 0 && length < MAX_PATH &&
      ReadFixedVersion((std::wstring(system, length) + L"\\wininet.dll").c_str(), engine) == 0) {
    facts.engineMajor = HIWORD(engine.dwFileVersionMS);
    facts.engineMinor = LOWORD(engine.dwFileVersionMS);
  }
  OSVERSIONINFOW os{};
  os.dwOSVersionInfoSize = sizeof(os);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (GetVersionExW(&os)) {
#pragma GCC diagnostic pop
    facts.windowsMajor = os.dwMajorVersion;
    facts.windowsMinor = os.dwMinorVersion;
    facts.windowsBuild = os.dwBuildNumber;
  }
  facts.application = ApplicationText();
  SYSTEMTIME now{};
  // One clock reading serves both texts, so date and time cannot fall on different sides of
  // midnight.
  GetLocalTime(&now);
  facts.date = FormatText(L"%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
  facts.time = FormatText(L"%02u%02u%02u", now.wHour, now.wMinute, now.wSecond);
  facts.processId = GetCurrentProcessId();
  facts.random1 = RandomNext32();
  facts.random2 = RandomNext32();
  facts.systemAgent = SystemAgent();
  return facts;
}

std::wstring BuildUserAgent(const std::wstring& format) {
  return FormatUserAgent(format.empty() ? kDefaultUserAgentFormat : format, GatherUserAgentFacts());
}

}  // namespace vel
