/*
 * Turns command-line arguments into fields of the current SetupState. ParseCommandLine drops the
 * prefix character and hands the rest to ApplyOption, which switches on the first letter; letters
 * without a case go on to ApplyWord, which compares words. Both return false only to stop the
 * parsing. Values are stored as they are met, so what came before a stop stays applied.
 */
#include "setup/command_line_options.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <string_view>

#include "containers/builtin_strings.h"
#include "runtime/code_page.h"
#include "runtime/number_text.h"
#include "runtime/random.h"
#include "setup/setup_message.h"
#include "setup/setup_state.h"

namespace vel {
namespace {

// Only A to Z are folded, so a match does not depend on the locale: Q (81) becomes q (113), and
// accented letters stay as they are.
wchar_t AsciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; }

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

bool StartsWithIgnoringCase(std::wstring_view text, std::wstring_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Decimal (leading blanks, a sign, saturation); empty text gives the fallback.
int32_t SignedOr(const wchar_t* text, int32_t fallback) { return *text ? TextToInt32(text) : fallback; }
uint32_t UnsignedOr(const wchar_t* text, uint32_t fallback) { return *text ? TextToUInt32(text) : fallback; }

// The password goes into the buffer in the ANSI code page, at most 63 bytes:
// when it does not fit, the number of characters taken is halved until it does.
// Nothing of a longer attempt stays behind the terminator.
void StorePassword(SetupState& state, const wchar_t* password) {
  // The last cell stays out of the text's range and is left for the terminator. With 64 cells and
  // an 8-byte password, the second wipe clears the 56 cells from end through last. Scrambling must
  // come after it, because it covers the whole buffer.
  auto& buffer = state.PasswordBuffer;
  char* first = reinterpret_cast<char*>(buffer.data());
  char* last = first + buffer.size() - 1;
  SecureZeroMemory(first, buffer.size());
  char* end = TextToCodePageBuffer(first, last, CP_ACP, password);
  SecureZeroMemory(end, static_cast<size_t>(last - end) + 1);
  ScrambleBuffer(buffer.data(), buffer.size());
}

// /l:id with automatic base; a language id whose primary part is 0 (such as
// /l:0) stands for the user's default language.
void StoreLanguage(SetupState& state, const wchar_t* text) {
  // The primary language is the low 10 bits: 0x409 leaves 9 and is kept, while 0x400 leaves 0 and
  // is replaced by the user's default.
  uint16_t id = static_cast<uint16_t>(TextToUInt32(text, nullptr, 0) & 0xFFFF);
  if ((id & 0x3FF) == 0) id = GetUserDefaultLangID();
  state.RequestedLanguage = id;
}

struct WordOption {
  const wchar_t* word;
  uint32_t mode;
};
// These words must match in full; install is handled apart because it can carry an argument.
constexpr WordOption kModeWords[] = {
    {L"remove", kModeRemove}, {L"register", kModeRegister}, {L"repair", kModeRepair}, {L"resume", kModeResume}};

// Options given as words ("install", the other modes, "help"). False: stop.
bool ApplyWord(SetupState& state, std::wstring_view word) {
  // Comparing only the prefix lets an argument follow: install:abc has its colon at index 7 and
  // stores abc from index 8. With nothing after the colon, substr(8) of 8 characters is still
  // valid and stores an empty argument.
  if (StartsWithIgnoringCase(word, L"install")) {
    state.SetupMode = kModeInstall;
    if (word.size() > 7 && word[7] == L':')
      state.InstallArgument.assign(word.substr(8));
    else
      state.InstallArgument.clear();
    return true;
  }
  for (const WordOption& option : kModeWords) {
    if (EqualsIgnoringCase(word, option.word)) {
      state.SetupMode = option.mode;
      // Drops the argument of an earlier install option, which would otherwise outlive the change
      // of mode.
      state.InstallArgument.clear();
      return true;
    }
  }
  if (EqualsIgnoringCase(word, L"help")) {
    OpenCommandLineHelp();
    return false;
  }
  return true;
}

// One option (the text after its prefix). False: stop.
bool ApplyOption(SetupState& state, const wchar_t* option) {
  const wchar_t letter = AsciiLower(option[0]);
  // A lone slash or dash leaves an empty option. The tail then stays on the terminator instead of
  // stepping past it, so tail[0] can still be read.
  const wchar_t* tail = option[0] ? option + 1 : option;
  const bool colon = tail[0] == L':';
  switch (letter) {
    case L'?':
      ShowSetupMessage(kStringCommandLineHelp, MB_OK | MB_ICONINFORMATION, IDOK, kCommandLineHelpAddress);
      return false;
    case L'a':
      // The fallback counts only for an empty tail: /a gives 5, /a1 gives 1.
      state.ScopeOption = SignedOr(tail, 5);
      return true;
    case L'b':
      state.RebootOption = SignedOr(tail, 0);
      return true;
    case L'c':
      state.ArchiveCheck = SignedOr(tail, 0);
      return true;
    case L'd':
      // Without a colon the option changes nothing; /d: with nothing behind it stores an empty
      // path over an earlier one.
      if (colon) state.SetupDataPath = tail + 1;
      return true;
    case L'e':
      // Without a digit the mask stays as it was. A non-zero value gains the top bit, so /e6 gives
      // 0x80000006, while /e0 gives 0, with which IsFailureFatal finds no class fatal.
      if (IsDigit(tail[0])) {
        uint32_t mask = TextToUInt32(tail, nullptr, 0);
        state.FailureMask = mask ? (mask | 0x80000000u) : 0;
      }
      return true;
    case L'f':
      state.ForceInstall = 1;
      // Forcing also clears the mask, but a later /e with a digit sets it again.
      state.FailureMask = 0;
      return true;
    case L'l':
      // The log option shares its letter with the language. Its value starts at index 4; for
      // /l:1031 the prefix test fails at the second character and the colon decides.
      if (StartsWithIgnoringCase(option, L"log:"))
        state.LogFileOption = option + 4;
      else if (colon)
        StoreLanguage(state, tail + 1);
      return true;
    case L'p':
      if (colon) StorePassword(state, tail + 1);
      return true;
    case L'q':
      state.QuietLevel = UnsignedOr(tail, 1);
      return true;
    case L's':
      if (colon) state.SourceFolder = tail + 1;
      return true;
    case L'u':
      state.KeepMarkedItems = UnsignedOr(tail, 1);
      return true;
    case L'z':
      if (colon) state.ArchivePath = tail + 1;
      return true;
    default:
      // The words start with i, r or h, which have no case above. A new case for one of these
      // letters would keep its words from getting here.
      return ApplyWord(state, option);
  }
}

}  // namespace

void OpenCommandLineHelp() {
  // The shell may hand the address to COM components, so COM is started first. S_FALSE (already
  // started) counts as success and needs its CoUninitialize too; a failed call must not be
  // balanced.
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ShellExecuteW(nullptr, L"open", kCommandLineHelpAddress, nullptr, nullptr, SW_SHOWNORMAL);
  if (SUCCEEDED(com)) CoUninitialize();
}

bool ParseCommandLine(size_t count, const std::wstring* arguments) {
  SetupState* state = CurrentSetup();
  if (!state) return false;
  for (size_t i = 1; i < count; ++i) {
    const std::wstring& argument = arguments[i];
    if (argument.empty() || (argument[0] != L'/' && argument[0] != L'-')) continue;
    if (!ApplyOption(*state, argument.c_str() + 1)) return false;
  }
  return true;
}

}  // namespace vel
