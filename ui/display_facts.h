#pragma once
// The primary display as the window classes and images see it: resolution,
// colour depth and scale, the run's option-state image list, and what the
// setup core does with a file the rich-text viewer hands over. The setup core
// fills it at start-up once it has read the screen; until then it holds the
// defaults of a 96 dpi, 24-bit display.
#include <windows.h>
#include <commctrl.h>

#include <cstdint>

namespace vel {

struct DisplayFacts {
  uint32_t dpiX = 96;
  uint32_t dpiY = 96;
  uint32_t colorBits = 24;
  uint32_t scalePercent = 100;
  // StateImageList: owned by the setup core, null when it could not be made.
  HIMAGELIST stateImages = nullptr;
  // Records a file for deletion at the end of the run (DeleteMatchingFiles
  // with its record-only flag); unset: the file stays.
  void (*deleteAtEnd)(const wchar_t* path) = nullptr;
};

DisplayFacts& UiDisplay();

// value x DpiX / 96 and value x DpiY / 96, rounded.
int ScaleX(int value);
int ScaleY(int value);

}  // namespace vel
