#pragma once
// The window, dialog and control style bits, font values and class names that
// the dialog templates and fonts of a package carry. They are the values the
// setup's dialog engine hands to the system, named here so that the builder
// writes them on any platform; on Windows each is checked against the
// system's own definition.
#include <cstdint>
#include <string_view>

#ifdef _WIN32
#include <windows.h>

#include <commctrl.h>
#endif

namespace vel::builder::window_style {

// Window styles.
inline constexpr uint32_t kPopup = 0x80000000;
inline constexpr uint32_t kChild = 0x40000000;
inline constexpr uint32_t kVisible = 0x10000000;
inline constexpr uint32_t kDisabled = 0x08000000;
inline constexpr uint32_t kCaption = 0x00C00000;
inline constexpr uint32_t kBorder = 0x00800000;
inline constexpr uint32_t kVScroll = 0x00200000;
inline constexpr uint32_t kSysMenu = 0x00080000;
inline constexpr uint32_t kGroup = 0x00020000;
inline constexpr uint32_t kTabStop = 0x00010000;

// Dialog styles.
inline constexpr uint32_t kDialogModalFrame = 0x80;
inline constexpr uint32_t kDialogSetFont = 0x40;
inline constexpr uint32_t kDialogFixedSys = 0x08;

// Buttons.
inline constexpr uint32_t kButtonPush = 0x0;
inline constexpr uint32_t kButtonDefPush = 0x1;
inline constexpr uint32_t kButtonAutoCheckBox = 0x3;
inline constexpr uint32_t kButtonGroupBox = 0x7;
inline constexpr uint32_t kButtonAutoRadio = 0x9;

// Edit controls.
inline constexpr uint32_t kEditMultiline = 0x0004;
inline constexpr uint32_t kEditPassword = 0x0020;
inline constexpr uint32_t kEditAutoHScroll = 0x0080;
inline constexpr uint32_t kEditReadOnly = 0x0800;

// Static controls.
inline constexpr uint32_t kStaticLeft = 0x0;
inline constexpr uint32_t kStaticIcon = 0x3;
inline constexpr uint32_t kStaticEtchedHorz = 0x10;
inline constexpr uint32_t kStaticNoPrefix = 0x80;
inline constexpr uint32_t kStaticNotify = 0x100;

// List boxes.
inline constexpr uint32_t kListNotify = 0x1;
inline constexpr uint32_t kListUseTabStops = 0x80;

// Tree views.
inline constexpr uint32_t kTreeHasButtons = 0x1;
inline constexpr uint32_t kTreeHasLines = 0x2;
inline constexpr uint32_t kTreeLinesAtRoot = 0x4;
inline constexpr uint32_t kTreeShowSelAlways = 0x20;

// The control classes that have no atom.
inline constexpr const wchar_t* kTreeViewClass = L"SysTreeView32";
inline constexpr const wchar_t* kProgressClass = L"msctls_progress32";

// The ids of the OK and Cancel buttons.
inline constexpr uint32_t kIdOk = 1;
inline constexpr uint32_t kIdCancel = 2;

// Font weights and the character set of the fonts.
inline constexpr uint16_t kWeightNormal = 400;
inline constexpr uint16_t kWeightBold = 700;
inline constexpr uint8_t kDefaultCharset = 1;

// The show commands that actions and shortcuts carry.
inline constexpr int32_t kShowHide = 0;
inline constexpr int32_t kShowNormal = 1;
inline constexpr int32_t kShowMaximized = 3;
inline constexpr int32_t kShowMinNoActive = 7;
inline constexpr int32_t kShowDefault = 10;

#ifdef _WIN32
static_assert(kPopup == WS_POPUP && kChild == WS_CHILD && kVisible == WS_VISIBLE && kDisabled == WS_DISABLED);
static_assert(kCaption == WS_CAPTION && kBorder == WS_BORDER && kVScroll == WS_VSCROLL && kSysMenu == WS_SYSMENU);
static_assert(kGroup == WS_GROUP && kTabStop == WS_TABSTOP);
static_assert(kDialogModalFrame == DS_MODALFRAME && kDialogSetFont == DS_SETFONT && kDialogFixedSys == DS_FIXEDSYS);
static_assert(kButtonPush == BS_PUSHBUTTON && kButtonDefPush == BS_DEFPUSHBUTTON);
static_assert(kButtonAutoCheckBox == BS_AUTOCHECKBOX && kButtonGroupBox == BS_GROUPBOX &&
              kButtonAutoRadio == BS_AUTORADIOBUTTON);
static_assert(kEditMultiline == ES_MULTILINE && kEditPassword == ES_PASSWORD && kEditAutoHScroll == ES_AUTOHSCROLL &&
              kEditReadOnly == ES_READONLY);
static_assert(kStaticLeft == SS_LEFT && kStaticIcon == SS_ICON && kStaticEtchedHorz == SS_ETCHEDHORZ &&
              kStaticNoPrefix == SS_NOPREFIX && kStaticNotify == SS_NOTIFY);
static_assert(kListNotify == LBS_NOTIFY && kListUseTabStops == LBS_USETABSTOPS);
static_assert(kTreeHasButtons == TVS_HASBUTTONS && kTreeHasLines == TVS_HASLINES &&
              kTreeLinesAtRoot == TVS_LINESATROOT && kTreeShowSelAlways == TVS_SHOWSELALWAYS);
static_assert(std::wstring_view(kTreeViewClass) == WC_TREEVIEWW &&
              std::wstring_view(kProgressClass) == PROGRESS_CLASSW);
static_assert(kIdOk == IDOK && kIdCancel == IDCANCEL);
static_assert(kWeightNormal == FW_NORMAL && kWeightBold == FW_BOLD && kDefaultCharset == DEFAULT_CHARSET);
static_assert(kShowHide == SW_HIDE && kShowNormal == SW_SHOWNORMAL && kShowMaximized == SW_SHOWMAXIMIZED &&
              kShowMinNoActive == SW_SHOWMINNOACTIVE && kShowDefault == SW_SHOWDEFAULT);
#endif

}  // namespace vel::builder::window_style
