#pragma once
// The built-in dialogs of the resource container (type 5, ids 1 to 5), shown
// modal with the dialog engine's template loading: the About box, the
// language selection, the archive password, the folder browser, and the
// progress window (also modeless) that the setup shows before the wizard
// exists.
#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

#include "containers/object_store.h"

namespace vel {

// Modal, centred on its owner; not shown under a quiet level other than 0.
// Item 256: the setup library name and its version ("%s %s"), item 258 the
// build description (UiHost libraryVersion and buildDescription).
void ShowAboutBox(HWND owner);

// Dialog 2, titled with the setup title: one line per language record
// ("%s\t%s" of its full and short name), preselected shown selected. OK or a
// double click gives the selected record; Cancel, a quiet run or a dialog
// that cannot be shown give preselected.
Record* ShowLanguageDialog(SetupDatabase& db, Record* preselected);

inline constexpr size_t kPasswordDialogCells = 64;  // 63 ANSI characters and the terminator
// Dialog 3, titled with the setup title: the prompt, and from attempt 1 on
// the retry text; the edit is masked when asked. True for OK with the entry
// (ANSI) in password; false for Cancel, under quiet level 2 or more, or when
// the dialog cannot be shown. The entry is never traced; the dialog's own
// copies are wiped.
bool ShowPasswordDialog(uint32_t attempt, bool masked, std::array<char, kPasswordDialogCells>& password);

inline constexpr size_t kFolderBrowserCells = 1032;  // the longest folder and its terminator
// Dialog 4, centred on owner (the default owner when null), titled with the
// prompt (the setup title when it is empty). The edit shows initialPath (a
// bare drive gets its backslash) and the tree reveals its deepest existing
// part; selecting a folder writes its path into the edit. OK, enabled while
// the edit is not empty, gives IDOK with the edit's text, cleaned as a path
// and without trailing separators, in result; Cancel gives IDCANCEL and
// leaves result alone; -1 when the dialog cannot be shown. The caller decides
// whether a quiet run shows it.
INT_PTR ShowFolderBrowser(HWND owner, const wchar_t* prompt, const wchar_t* initialPath, std::wstring& result);

// The messages of the progress window.
inline constexpr UINT kProgressStep = 0x83E8;
inline constexpr UINT kProgressSetPosition = 0x83E9;
inline constexpr UINT kProgressQueryCancelled = 0x83EA;
inline constexpr UINT kProgressSetTotal = 0x83EB;
inline constexpr UINT kProgressAddDone = 0x83EC;
inline constexpr UINT kProgressMarquee = 0x83ED;
inline constexpr int kProgressBarRange = 1024;
inline constexpr UINT_PTR kProgressTimerId = 19150;

// Dialog 5 modeless, shown without activation, centred on owner, titled with
// the setup title; text is a string id below 0x10000 or a text. None under
// quiet level 2 or more or when the dialog cannot be made.
HWND OpenProgressWindow(HWND owner, const wchar_t* text);
void CloseProgressWindow(HWND window);

}  // namespace vel
