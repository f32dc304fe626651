#pragma once
// Writes dialog templates in the DLGTEMPLATEEX form that the setup's dialog
// engine loads from the resource container (type 5).
#include <cstdint>
#include <string>
#include <vector>

namespace vel::builder {

// The predefined control classes, by their atoms.
enum DialogControlClass : uint16_t {
  kClassButton = 0x0080,
  kClassEdit = 0x0081,
  kClassStatic = 0x0082,
  kClassListBox = 0x0083,
};

struct DialogItemSpec {
  uint32_t id = 0;
  uint32_t style = 0;  // window_style::kChild | kVisible are added
  uint32_t exStyle = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  uint16_t classAtom = 0;                 // a DialogControlClass, or 0 for className
  std::wstring className;
  std::wstring text;
};

struct DialogSpec {
  uint32_t style = 0;
  uint32_t exStyle = 0;
  int16_t cx = 0, cy = 0;
  std::wstring title;
  uint16_t pointSize = 8;
  std::wstring typeface = L"MS Shell Dlg";
  std::vector<DialogItemSpec> items;
};

// The template bytes (the font entry is always written: kDialogSetFont is set).
std::vector<uint8_t> WriteDialogTemplate(const DialogSpec& dialog);

}  // namespace vel::builder
