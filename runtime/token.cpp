/*
 * Finds out whether the caller has administrator rights and whether a limited token holds them
 * back. ElevationState gathers the facts through IsAdministrator and CurrentToken, and
 * ClassifyElevation turns them into a state without asking the system, so its result depends on
 * its arguments alone.
 */
#include "runtime/token.h"

#include <vector>

namespace vel {
namespace {

bool AdministratorsSid(BYTE (&sid)[SECURITY_MAX_SID_SIZE]) {
  DWORD size = sizeof(sid);
  return CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &size) != FALSE;
}

// An administrator's limited token keeps the Administrators group, marked
// for denying access only.
bool HoldsDenyOnlyAdministrators(HANDLE token) {
  BYTE sid[SECURITY_MAX_SID_SIZE];
  if (!AdministratorsSid(sid)) return false;
  DWORD size = 0;
  // This call is meant to fail: it only yields the size of the group list, which varies with the
  // token.
  GetTokenInformation(token, TokenGroups, nullptr, 0, &size);
  if (size == 0) return false;
  std::vector<BYTE> buffer(size);
  if (!GetTokenInformation(token, TokenGroups, buffer.data(), size, &size)) return false;
  auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
  for (DWORD i = 0; i < groups->GroupCount; ++i)
    if ((groups->Groups[i].Attributes & SE_GROUP_USE_FOR_DENY_ONLY) && EqualSid(groups->Groups[i].Sid, sid))
      return true;
  return false;
}

}  // namespace

UniqueHandle CurrentToken() {
  HANDLE token = nullptr;
  if (OpenThreadToken(GetCurrentThread(), TOKEN_DUPLICATE | TOKEN_QUERY, FALSE, &token)) return UniqueHandle(token);
  // Only a thread without a token of its own falls back to the process. After another error the
  // process token might describe a different user, so none is returned.
  if (GetLastError() != ERROR_NO_TOKEN) return UniqueHandle();
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &token)) return UniqueHandle(token);
  return UniqueHandle();
}

bool IsAdministrator() {
  BYTE sid[SECURITY_MAX_SID_SIZE];
  BOOL member = FALSE;
  // A null token means the caller's own identity. Only an enabled group counts, so a deny-only
  // Administrators entry gives false here.
  if (!AdministratorsSid(sid) || !CheckTokenMembership(nullptr, sid, &member)) return false;
  return member != FALSE;
}

int ClassifyElevation(bool typeRead, TOKEN_ELEVATION_TYPE type, bool administrator) {
  if (!typeRead) return kElevationUnknown;
  switch (type) {
    case TokenElevationTypeFull:
      return kElevationFull;
    case TokenElevationTypeLimited:
      return administrator ? kElevationLimited : kElevationNone;
    default:
      // The default type means that the token has no linked counterpart, so membership alone
      // decides.
      return administrator ? kElevationFull : kElevationNone;
  }
}

int ElevationState(bool* administrator) {
  bool admin = IsAdministrator();
  UniqueHandle token = CurrentToken();
  TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
  DWORD size = 0;
  bool read = token && GetTokenInformation(token.get(), TokenElevationType, &type, sizeof(type), &size);
  // Must come before the classification: for an administrator's limited token it turns the flag
  // true, which gives 2 instead of 1.
  if (read && type == TokenElevationTypeLimited && !admin) admin = HoldsDenyOnlyAdministrators(token.get());
  if (administrator) *administrator = admin;
  return ClassifyElevation(read, type, admin);
}

}  // namespace vel
