#pragma once
// Language facts the user interface depends on.
#include <windows.h>

namespace vel {

// Arabic, Hebrew, Urdu, Farsi and Syriac read right to left.
bool IsRightToLeftLanguage(LANGID language);

}  // namespace vel
