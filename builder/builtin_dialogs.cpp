#include "builder/builtin_dialogs.h"

#include <windows.h>

#include <commctrl.h>

#include <cstring>

#include "builder/dialog_template_writer.h"
#include "containers/resource_container.h"

namespace vel::builder {
namespace {

constexpr LANGID kEnglish = 1033;
constexpr LANGID kGerman = 1031;
constexpr uint32_t kDialogStyle = DS_MODALFRAME | DS_FIXEDSYS | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr uint32_t kButton = WS_TABSTOP | BS_PUSHBUTTON;
constexpr uint32_t kDefaultButton = WS_TABSTOP | BS_DEFPUSHBUTTON;

// The texts that differ by language; the buttons get their captions from the
// built-in strings at run time.
struct DialogTexts {
  const wchar_t* passwordPrompt;
  const wchar_t* passwordRetry;
  const wchar_t* folderPrompt;
  const wchar_t* ok;
  const wchar_t* cancel;
};

constexpr DialogTexts kEnglishTexts{L"The installation archive requires a password.",
                                    L"Incorrect password. Please try again.", L"&Folder:", L"OK", L"Cancel"};
constexpr DialogTexts kGermanTexts{L"Das Installationsarchiv erfordert ein Kennwort.",
                                   L"Falsches Kennwort. Bitte versuchen Sie es erneut.", L"&Ordner:", L"OK",
                                   L"Abbrechen"};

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

DialogSpec AboutBox(const DialogTexts& t) {
  DialogSpec d = Dialog(220, 70);
  d.items = {Item(256, kClassStatic, SS_LEFT | SS_NOPREFIX, 10, 10, 200, 10),
             Item(258, kClassStatic, SS_LEFT | SS_NOPREFIX, 10, 24, 200, 10),
             Item(IDOK, kClassButton, kDefaultButton, 85, 48, 50, 14, t.ok)};
  return d;
}

DialogSpec LanguageSelection(const DialogTexts& t) {
  DialogSpec d = Dialog(220, 130);
  d.items = {Item(257, kClassStatic, SS_LEFT, 10, 8, 200, 18),
             Item(256, kClassListBox, WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_USETABSTOPS, 10, 30, 200,
                  72),
             Item(IDOK, kClassButton, kDefaultButton, 106, 108, 50, 14, t.ok),
             Item(IDCANCEL, kClassButton, kButton, 160, 108, 50, 14, t.cancel)};
  return d;
}

DialogSpec ArchivePassword(const DialogTexts& t) {
  DialogSpec d = Dialog(230, 86);
  d.items = {Item(257, kClassStatic, SS_LEFT, 10, 8, 210, 10, t.passwordPrompt),
             Item(256, kClassEdit, WS_TABSTOP | WS_BORDER | ES_PASSWORD | ES_AUTOHSCROLL, 10, 22, 210, 14),
             Item(258, kClassStatic, SS_LEFT, 10, 42, 210, 10, t.passwordRetry),
             Item(IDOK, kClassButton, kDefaultButton, 116, 64, 50, 14, t.ok),
             Item(IDCANCEL, kClassButton, kButton, 170, 64, 50, 14, t.cancel)};
  return d;
}

DialogSpec FolderBrowser(const DialogTexts& t) {
  DialogSpec d = Dialog(220, 180);
  d.items = {Item(258, kClassStatic, SS_LEFT, 10, 8, 200, 10, t.folderPrompt),
             Item(256, kClassEdit, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 10, 20, 200, 14),
             NamedItem(257, WC_TREEVIEWW,
                       WS_TABSTOP | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                       10, 40, 200, 114),
             Item(IDOK, kClassButton, kDefaultButton, 106, 160, 50, 14, t.ok),
             Item(IDCANCEL, kClassButton, kButton, 160, 160, 50, 14, t.cancel)};
  return d;
}

DialogSpec ProgressWindow(const DialogTexts& t) {
  DialogSpec d = Dialog(240, 64);
  d.style &= ~static_cast<uint32_t>(WS_SYSMENU);
  d.items = {Item(256, kClassStatic, SS_LEFT | SS_NOPREFIX, 10, 8, 220, 10),
             NamedItem(257, PROGRESS_CLASSW, 0, 10, 22, 220, 10),
             Item(IDCANCEL, kClassButton, kDefaultButton, 95, 42, 50, 14, t.cancel)};
  return d;
}

using DialogMaker = DialogSpec (*)(const DialogTexts&);
constexpr DialogMaker kDialogs[] = {AboutBox, LanguageSelection, ArchivePassword, FolderBrowser, ProgressWindow};

DWORD AddDialog(ResourceContainerWriter& writer, uint16_t id, LANGID language, const DialogSpec& spec) {
  std::vector<uint8_t> bytes = WriteDialogTemplate(spec);
  return writer.Add(kResourceDialog, id, language, bytes.data(), bytes.size());
}

struct FontSpec {
  uint16_t id;
  const wchar_t* face;
  int points;
  int weight;
  bool underline;
};
constexpr FontSpec kFonts[] = {{64, L"MS Shell Dlg", 9, FW_BOLD, false},
                               {65, L"MS Shell Dlg", 9, FW_NORMAL, false},
                               {66, L"MS Shell Dlg", 9, FW_NORMAL, false},
                               {67, L"Tahoma", 11, FW_BOLD, false},
                               {68, L"MS Shell Dlg", 9, FW_NORMAL, true}};

// A LOGFONTW whose height holds the size in points.
DWORD AddFont(ResourceContainerWriter& writer, const FontSpec& spec) {
  LOGFONTW font{};
  font.lfHeight = spec.points;
  font.lfWeight = spec.weight;
  font.lfUnderline = spec.underline ? TRUE : FALSE;
  font.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(font.lfFaceName, spec.face, LF_FACESIZE - 1);
  uint8_t bytes[sizeof(font)];
  std::memcpy(bytes, &font, sizeof(font));
  return writer.Add(kResourceFont, spec.id, 0, bytes, sizeof(bytes));
}

}  // namespace

DWORD AddBuiltinDialogs(ResourceContainerWriter& writer) {
  uint16_t id = 1;
  for (DialogMaker make : kDialogs) {
    DialogSpec english = make(kEnglishTexts);
    if (DWORD error = AddDialog(writer, id, 0, english)) return error;
    if (DWORD error = AddDialog(writer, id, kEnglish, english)) return error;
    if (DWORD error = AddDialog(writer, id, kGerman, make(kGermanTexts))) return error;
    ++id;
  }
  for (const FontSpec& font : kFonts)
    if (DWORD error = AddFont(writer, font)) return error;
  return 0;
}

}  // namespace vel::builder
