/*
 * Formats a built-in string, shows it in a message box unless the run is quiet, and traces the
 * text with the answer.
 */
#include "setup/setup_message.h"

#include <windows.h>

#include <cstdarg>
#include <string>

#include "containers/resource_strings.h"
#include "runtime/format.h"
#include "runtime/trace_log.h"
#include "setup/run_state.h"
#include "setup/setup_state.h"

namespace vel {

// The pointer may refer to the state's own string, so it must not be kept beyond a change of the
// name or the release of the state.
const wchar_t* SetupTitle() {
  SetupState* state = CurrentSetup();
  return (state && !state->ProductName.empty()) ? state->ProductName.c_str() : kLibraryBanner;
}

int ShowSetupMessage(uint16_t stringId, uint32_t style, int defaultAnswer, ...) {
  std::wstring format = LoadRunString(stringId);
  va_list args;
  va_start(args, defaultAnswer);
  std::wstring text = FormatTextV(format.c_str(), args);
  va_end(args);

  int answer = defaultAnswer;
  if (CurrentQuietLevel() == 0) {
    // Drops bits 28 to 31, so 0x80000010 reaches the box as 0x10, while the trace below records
    // the full style.
    UINT boxStyle = style & 0x0FFFFFFFu;
    SetupState* state = CurrentSetup();
    if (state && state->RightToLeft) boxStyle |= MB_RTLREADING | MB_RIGHT;
    answer = MessageBoxW(state ? state->MainWindow : nullptr, text.c_str(), SetupTitle(), boxStyle);
  }
  TraceFormat(kTraceMessageBox, text.c_str(), style, answer);
  return answer;
}

}  // namespace vel
