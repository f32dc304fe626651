/*
 * Describes the built-in dialogs in code, turns them into binary templates and adds them to a
 * resource container together with a few fonts. AddBuiltinDialogs drives it: it walks a table of
 * maker functions, calls each with the texts of a language and passes the resulting description to
 * AddDialog, which serialises and stores it. The layout of a dialog is therefore written once and
 * shared by both languages. The fonts follow as raw LOGFONTW bytes, laid out by hand so that they
 * come out the same on systems without the Windows headers. The first failure ends the work and is
 * returned, with the earlier entries already added.
 */
#include "builder/builtin_dialogs.h"

#include "builder/dialog_template_writer.h"
#include "builder/window_styles.h"
#include "containers/resource_container.h"
#include "runtime/utf16.h"

#ifdef _WIN32
#include <windows.h>

#include <cstddef>
#endif

namespace vel::builder {
namespace {

using namespace window_style;

constexpr uint16_t kEnglish = 1033;
constexpr uint16_t kGerman = 1031;
constexpr uint32_t kDialogStyle = kDialogModalFrame | kDialogFixedSys | kPopup | kCaption | kSysMenu;
constexpr uint32_t kButton = kTabStop | kButtonPush;
constexpr uint32_t kDefaultButton = kTabStop | kButtonDefPush;

// The texts that differ by language; the buttons get their captions from the
// built-in strings at run time.
struct DialogTexts {
  const wchar_t* passwordPrompt;
  const wchar_t* passwordRetry;
  const wchar_t* folderPrompt;
  const wchar_t* ok;
  const wchar_t* cancel;
};

// The texts are matched to the fields by position, so the order here must follow DialogTexts.
constexpr DialogTexts kEnglishTexts{L"The installation archive requires a password.",
                                    L"Incorrect password. Please try again.", L"&Folder:", L"OK", L"Cancel"};
constexpr DialogTexts kGermanTexts{L"Das Installationsarchiv erfordert ein Kennwort.",
                                   L"Falsches Kennwort. Bitte versuchen Sie es erneut.", L"&Ordner:", L"OK",
                                   L"Abbrechen"};

// For a control of a predefined window class, which a template names by its atom. Positions and
// sizes are in dialog units, not pixels.
DialogItemSpec Item(uint32_t id, uint16_t atom, uint32_t style, int16_t x, int16_t y, int16_t cx, int16_t cy,
                    const wchar_t* text = L"") {
  DialogItemSpec item;
  item.id = id;
  item.classAtom = atom;
  item.style = style;
  item.x = x, item.y = y, item.cx = cx, item.cy = cy;
  item.text = text;
  return item;
}

// For the common controls, which have no predefined atom: the atom stays 0 and the class goes in
// by name.
DialogItemSpec NamedItem(uint32_t id, const wchar_t* className, uint32_t style, int16_t x, int16_t y, int16_t cx,
                         int16_t cy) {
  DialogItemSpec item = Item(id, 0, style, x, y, cx, cy);
  item.className = className;
  return item;
}

DialogSpec Dialog(int16_t cx, int16_t cy) {
  DialogSpec dialog;
  dialog.style = kDialogStyle;
  dialog.cx = cx;
  dialog.cy = cy;
  return dialog;
}

// The two lines of text start empty. They are made without prefix handling, so an ampersand in
// them shows as itself and does not underline the next letter. The button is centred: (220 - 50) /
// 2 is 85.
DialogSpec AboutBox(const DialogTexts& t) {
  DialogSpec d = Dialog(220, 70);
  d.items = {Item(256, kClassStatic, kStaticLeft | kStaticNoPrefix, 10, 10, 200, 10),
             Item(258, kClassStatic, kStaticLeft | kStaticNoPrefix, 10, 24, 200, 10),
             Item(kIdOk, kClassButton, kDefaultButton, 85, 48, 50, 14, t.ok)};
  return d;
}

// The list reports selections and double-clicks to the dialog because of kListNotify. Cancel ends
// at 160 + 50 = 210, which leaves the same margin of 10 as on the left.
DialogSpec LanguageSelection(const DialogTexts& t) {
  DialogSpec d = Dialog(220, 130);
  d.items = {Item(257, kClassStatic, kStaticLeft, 10, 8, 200, 18),
             Item(256, kClassListBox, kTabStop | kBorder | kVScroll | kListNotify | kListUseTabStops, 10, 30, 200,
                  72),
             Item(kIdOk, kClassButton, kDefaultButton, 106, 108, 50, 14, t.ok),
             Item(kIdCancel, kClassButton, kButton, 160, 108, 50, 14, t.cancel)};
  return d;
}

// The retry text has its own control, 258, next to the prompt in 257, so both are in the template
// from the start. The ids are how a running dialog's controls are reached, so they cannot be
// changed here alone.
DialogSpec ArchivePassword(const DialogTexts& t) {
  DialogSpec d = Dialog(230, 86);
  d.items = {Item(257, kClassStatic, kStaticLeft, 10, 8, 210, 10, t.passwordPrompt),
             Item(256, kClassEdit, kTabStop | kBorder | kEditPassword | kEditAutoHScroll, 10, 22, 210, 14),
             Item(258, kClassStatic, kStaticLeft, 10, 42, 210, 10, t.passwordRetry),
             Item(kIdOk, kClassButton, kDefaultButton, 116, 64, 50, 14, t.ok),
             Item(kIdCancel, kClassButton, kButton, 170, 64, 50, 14, t.cancel)};
  return d;
}

// kTreeShowSelAlways keeps the chosen folder marked while the focus is in the edit field or on a
// button. The tree ends at 40 + 114 = 154, just above the buttons at 160.
DialogSpec FolderBrowser(const DialogTexts& t) {
  DialogSpec d = Dialog(220, 180);
  d.items = {Item(258, kClassStatic, kStaticLeft, 10, 8, 200, 10, t.folderPrompt),
             Item(256, kClassEdit, kTabStop | kBorder | kEditAutoHScroll, 10, 20, 200, 14),
             NamedItem(257, kTreeViewClass,
                       kTabStop | kBorder | kTreeHasButtons | kTreeHasLines | kTreeLinesAtRoot | kTreeShowSelAlways,
                       10, 40, 200, 114),
             Item(kIdOk, kClassButton, kDefaultButton, 106, 160, 50, 14, t.ok),
             Item(kIdCancel, kClassButton, kButton, 160, 160, 50, 14, t.cancel)};
  return d;
}

// Without the system menu the caption has no close box, which leaves Cancel as the window's one
// button. It is also the default button, so Enter presses it as well as Escape.
DialogSpec ProgressWindow(const DialogTexts& t) {
  DialogSpec d = Dialog(240, 64);
  d.style &= ~kSysMenu;
  d.items = {Item(256, kClassStatic, kStaticLeft | kStaticNoPrefix, 10, 8, 220, 10),
             NamedItem(257, kProgressClass, 0, 10, 22, 220, 10),
             Item(kIdCancel, kClassButton, kDefaultButton, 95, 42, 50, 14, t.cancel)};
  return d;
}

using DialogMaker = DialogSpec (*)(const DialogTexts&);
// The position decides the resource id, counted from 1: AboutBox is 1 and ProgressWindow is 5. A
// new dialog belongs at the end, as one put in between would renumber those after it.
constexpr DialogMaker kDialogs[] = {AboutBox, LanguageSelection, ArchivePassword, FolderBrowser, ProgressWindow};

Status AddDialog(ResourceContainerWriter& writer, uint16_t id, uint16_t language, const DialogSpec& spec) {
  std::vector<uint8_t> bytes = WriteDialogTemplate(spec);
  return writer.Add(kResourceDialog, id, language, bytes.data(), bytes.size());
}

struct FontSpec {
  uint16_t id;
  const wchar_t* face;
  int32_t points;
  uint16_t weight;
  bool underline;
};
constexpr FontSpec kFonts[] = {{64, L"MS Shell Dlg", 9, kWeightBold, false},
                               {65, L"MS Shell Dlg", 9, kWeightNormal, false},
                               {66, L"MS Shell Dlg", 9, kWeightNormal, false},
                               {67, L"Tahoma", 11, kWeightBold, false},
                               {68, L"MS Shell Dlg", 9, kWeightNormal, true}};

// The layout of a font description (LOGFONTW): five 32-bit numbers (height,
// width, escapement, orientation, weight), eight bytes (italic, underline,
// strike-out, character set, precisions, quality, pitch) and the face name in
// 32 UTF-16 units with its terminator.
constexpr size_t kFontHeight = 0, kFontWeight = 16, kFontUnderline = 21, kFontCharSet = 23, kFontFace = 28;
// The face starts at 28 and takes 32 units of two bytes, so a description is 92 bytes long.
constexpr size_t kFontFaceUnits = 32, kFontBytes = kFontFace + 2 * kFontFaceUnits;
#ifdef _WIN32
// Only a Windows build can compare these offsets with the real structure. Elsewhere the constants
// stand on their own, so a change to them needs a Windows build to be checked.
static_assert(sizeof(LOGFONTW) == kFontBytes && offsetof(LOGFONTW, lfHeight) == kFontHeight &&
              offsetof(LOGFONTW, lfWeight) == kFontWeight && offsetof(LOGFONTW, lfUnderline) == kFontUnderline &&
              offsetof(LOGFONTW, lfCharSet) == kFontCharSet && offsetof(LOGFONTW, lfFaceName) == kFontFace &&
              LF_FACESIZE == kFontFaceUnits);
#endif

// Writes the lowest byte first whatever the machine's own order. The caller must see that the
// given number of bytes fits.
void PutLe(uint8_t* at, uint32_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// A font description whose height holds the size in points; a face name
// longer than 31 units is cut there.
Status AddFont(ResourceContainerWriter& writer, const FontSpec& spec) {
  // The zeros serve as the values of the fields not set below, such as width, escapement and
  // italic, and as the terminator of the face name.
  std::vector<uint8_t> bytes(kFontBytes, 0);
  PutLe(bytes.data() + kFontHeight, static_cast<uint32_t>(spec.points), 4);
  PutLe(bytes.data() + kFontWeight, spec.weight, 4);
  bytes[kFontUnderline] = spec.underline ? 1 : 0;
  bytes[kFontCharSet] = kDefaultCharset;
  std::u16string face = ToUtf16(spec.face);
  if (face.size() > kFontFaceUnits - 1) face.resize(kFontFaceUnits - 1);
  // At most 31 units are written, so the last one stays zero. "MS Shell Dlg" has 12 units and
  // fills bytes 28 to 51.
  for (size_t i = 0; i < face.size(); ++i) PutLe(bytes.data() + kFontFace + 2 * i, face[i], 2);
  return writer.Add(kResourceFont, spec.id, 0, bytes.data(), bytes.size());
}

}  // namespace

Status AddBuiltinDialogs(ResourceContainerWriter& writer) {
  uint16_t id = 1;
  for (DialogMaker make : kDialogs) {
    DialogSpec english = make(kEnglishTexts);
    // Language 0 is the neutral entry. It takes the same description as the English one, so the
    // two cannot drift apart.
    if (Status error = AddDialog(writer, id, 0, english)) return error;
    if (Status error = AddDialog(writer, id, kEnglish, english)) return error;
    if (Status error = AddDialog(writer, id, kGerman, make(kGermanTexts))) return error;
    ++id;
  }
  for (const FontSpec& font : kFonts)
    if (Status error = AddFont(writer, font)) return error;
  return 0;
}

}  // namespace vel::builder
