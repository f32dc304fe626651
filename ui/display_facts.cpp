/*
 * Keeps one shared set of display values and scales 96-dpi lengths by it.
 */
#include "ui/display_facts.h"

namespace vel {

DisplayFacts& UiDisplay() {
  static DisplayFacts facts;
  return facts;
}

int ScaleX(int value) { return MulDiv(value, static_cast<int>(UiDisplay().dpiX), 96); }
int ScaleY(int value) { return MulDiv(value, static_cast<int>(UiDisplay().dpiY), 96); }

}  // namespace vel
