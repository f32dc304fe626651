#include "setup/display_setup.h"

#include "containers/resource_strings.h"
#include "items/tracked_paths.h"
#include "ui/container_images.h"
#include "ui/display_facts.h"

namespace vel {
namespace {

// The file is still being read by the program it went to: only recorded, it
// is deleted when the run ends (or at the next restart).
void DeleteAtEnd(const wchar_t* path) {
  SetupState* state = CurrentSetup();
  if (state && state->Database) DeleteMatchingFiles(*state->Database, path, 0, nullptr, kMatchRecordOnly);
}

}  // namespace

void InitDisplay(SetupState& state) {
  DisplayFacts& display = UiDisplay();
  display.dpiX = state.DpiX;
  display.dpiY = state.DpiY;
  display.colorBits = state.ColorBits;
  display.scalePercent = state.ScalePercent;
  display.deleteAtEnd = DeleteAtEnd;
  state.StateImageList =
      CreateStateImageList(RunContainer(), RunLanguageArgument(), state.ColorBits, state.ScalePercent);
  display.stateImages = state.StateImageList;
}

void ReleaseDisplay(SetupState& state) {
  if (state.StateImageList) ImageList_Destroy(state.StateImageList);
  state.StateImageList = nullptr;
  UiDisplay() = DisplayFacts{};
}

}  // namespace vel
