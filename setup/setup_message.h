#pragma once
// The setup's message box as far as the start-up needs it: a built-in string
// in the run's language, formatted printf-style with the arguments, shown with
// the setup title as caption; under a quiet level other than 0 no box is shown
// and the answer is the default answer. Every call is traced as 0x7200C
// "%s|0x%08X|%d" (text, style, answer).
#include <cstdint>

namespace vel {

// Bits 0-27 of style are the MessageBoxW style.
int ShowSetupMessage(uint16_t stringId, uint32_t style, int defaultAnswer, ...);

// The caption of every box: the product name, or the library banner.
const wchar_t* SetupTitle();

}  // namespace vel
