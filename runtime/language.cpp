#include "runtime/language.h"

namespace vel {

bool IsRightToLeftLanguage(LANGID language) {
  switch (PRIMARYLANGID(language)) {
    case 0x01:  // Arabic
    case 0x0D:  // Hebrew
    case 0x20:  // Urdu
    case 0x29:  // Farsi
    case 0x5A:  // Syriac
      return true;
    default:
      return false;
  }
}

}  // namespace vel
