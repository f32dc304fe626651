/*
 * Reads the account behind the current token into SetupState and passes it on with the other
 * start-up facts. ReadUserIdentity has to run before PublishSystemFacts, which copies the SID and
 * domain it stored.
 */
#include "setup/prepare_setup_identity.h"

#include <windows.h>
#include <sddl.h>

#include <vector>

#include "runtime/runtime_context.h"
#include "runtime/token.h"
#include "setup/setup_state.h"
#include "variables/system_facts.h"

namespace vel {
namespace {

// The token's user SID; empty when it cannot be read.
std::vector<BYTE> TokenUser() {
  UniqueHandle token = CurrentToken();
  if (!token) return {};
  DWORD size = 0;
  // The first call only asks for the size needed. The leading :: is required because this
  // function's own name hides the enumerator.
  GetTokenInformation(token.get(), ::TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<BYTE> buffer(size);
  if (!GetTokenInformation(token.get(), ::TokenUser, buffer.data(), size, &size)) return {};
  return buffer;
}

}  // namespace

void ReadUserIdentity(SetupState& state) {
  // Defaults come first, so each early return or failed lookup below leaves defined values.
  state.UserName = L"UserName";
  state.UserDomain.clear();
  state.UserSid.clear();
  std::vector<BYTE> user = TokenUser();
  if (user.empty()) return;
  // The SID lies inside the buffer, so user must stay alive until the lookups are done.
  PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  UniqueLocal<wchar_t> text;
  if (ConvertSidToStringSidW(sid, text.out())) state.UserSid = text.get();
  wchar_t name[257] = {};
  wchar_t domain[257] = {};
  DWORD nameLength = 257, domainLength = 257;
  SID_NAME_USE use;
  // The SID text is already stored by now, so an account that cannot be resolved loses only its
  // name and domain.
  if (LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use)) {
    if (name[0]) state.UserName = name;
    state.UserDomain = domain;
  }
}

void PublishSystemFacts(const SetupState& state) {
  SystemFacts facts;
  // Without a runtime context the OS version keeps its default.
  if (const RuntimeContext* context = Runtime()) facts.os = context->osVersion;
  facts.editionCode = state.OsKind;
  facts.memory = state.MemoryStatus;
  facts.colorBits = state.ColorBits;
  facts.screenWidth = state.ScreenWidth;
  facts.screenHeight = state.ScreenHeight;
  facts.dpiX = state.DpiX;
  facts.dpiY = state.DpiY;
  facts.userSid = state.UserSid;
  facts.userDomain = state.UserDomain;
  SetSystemFacts(facts);
}

}  // namespace vel
