/*
 * Collects version, memory, screen and user data into one SystemFacts and keeps a single
 * process-wide copy. CurrentSystemFacts returns a reference to that copy and gathers it first if
 * nothing was stored, so a caller with its own facts spares the queries by calling SetSystemFacts
 * before the first read. A failed screen or user query leaves its fields zero or empty.
 */
#include "variables/system_facts.h"

#include <sddl.h>

#include <memory>
#include <vector>

#include "runtime/os_version.h"
#include "runtime/runtime_context.h"
#include "runtime/token.h"

namespace vel {
namespace {

struct FactsState {
  SystemFacts facts;
  // Kept apart from the facts because zero and empty fields are valid results too.
  bool filled = false;
};

FactsState& State() {
  static FactsState state;
  return state;
}

std::wstring TokenUserSid() {
  UniqueHandle token = CurrentToken();
  if (!token) return {};
  DWORD size = 0;
  // Without a buffer this call fails as expected and only reports the size needed. The SID in the
  // second result points into buffer, which must therefore outlive the conversion.
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<BYTE> buffer(size);
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
  UniqueLocal<wchar_t> text;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, text.out())) return {};
  return std::wstring(text.get());
}

std::wstring UserDomain() {
  wchar_t user[257] = {};
  DWORD userLength = 257;
  if (!GetUserNameW(user, &userLength)) return {};
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD sidSize = sizeof(sid);
  wchar_t domain[256] = {};
  DWORD domainLength = 256;
  SID_NAME_USE use;
  if (!LookupAccountNameW(nullptr, user, sid, &sidSize, domain, &domainLength, &use)) return {};
  return domain;
}

}  // namespace

SystemFacts GatherSystemFacts() {
  SystemFacts facts;
  QueryOsVersion();
  if (const RuntimeContext* context = Runtime()) facts.os = context->osVersion;
  facts.editionCode = OsEditionCode();
  // GlobalMemoryStatusEx fails unless dwLength is set beforehand.
  facts.memory.dwLength = sizeof(facts.memory);
  GlobalMemoryStatusEx(&facts.memory);
  if (HDC screen = GetDC(nullptr)) {
    facts.colorBits = static_cast<uint32_t>(GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES));
    facts.screenWidth = static_cast<uint32_t>(GetDeviceCaps(screen, HORZRES));
    facts.screenHeight = static_cast<uint32_t>(GetDeviceCaps(screen, VERTRES));
    facts.dpiX = static_cast<uint32_t>(GetDeviceCaps(screen, LOGPIXELSX));
    facts.dpiY = static_cast<uint32_t>(GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
  }
  facts.userSid = TokenUserSid();
  facts.userDomain = UserDomain();
  return facts;
}

void SetSystemFacts(const SystemFacts& facts) {
  // Overwrites in place: references handed out earlier stay valid but show the new facts.
  State().facts = facts;
  State().filled = true;
}

const SystemFacts& CurrentSystemFacts() {
  if (!State().filled) SetSystemFacts(GatherSystemFacts());
  return State().facts;
}

}  // namespace vel
