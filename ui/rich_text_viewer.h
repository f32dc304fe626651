#pragma once
// The rich-text viewer's behaviour on a page (control type "c016"): its
// settings, its text from resource type 66, opening links and handing the
// whole text to another program.
#include <windows.h>
#include <richedit.h>

#include <cstdint>
#include <string>

namespace vel {

// Sent to a viewer with a verb in lParam ("open", "print"): the text is saved
// as a temporary rich-text file and handed to the shell with that verb.
inline constexpr UINT kMsgRichTextExport = 0x8083;
inline constexpr uint32_t kRichTextLimit = 0xFFFFF;

// Margins of 5 pixels, wrapping at the window width, link detection and
// notifications, a limit of 0xFFFFF characters.
void PrepareRichTextViewer(HWND viewer);

// The text resource: the number after "#" of the window text, else recordId.
uint16_t RichTextResourceId(HWND viewer, uint16_t recordId);

// Whether the bytes are streamed as rich text: at least 7 bytes starting with
// "{\rtf1" or "{\urtf1".
bool IsRichText(const uint8_t* data, uint32_t size);

// Shows the type 66 entry (LoadLocalizedData, which traces a miss): rich text
// or plain text, streamed in with the read-only state lifted meanwhile.
// False when the entry is missing: the viewer is then emptied.
bool LoadRichText(HWND viewer, uint16_t id);
// The same for bytes at hand.
void StreamRichText(HWND viewer, const uint8_t* data, uint32_t size);

// EN_LINK: a click (left or right button released) on a non-empty range opens
// the link's text with the shell. The notification's result, 0.
LRESULT OnRichTextLink(HWND viewer, const ENLINK& link);
// The text of a character range, the selection kept.
std::wstring RichTextRange(HWND viewer, const CHARRANGE& range);

// kMsgRichTextExport: nothing when the temporary file cannot be made.
void ExportRichText(HWND viewer, const wchar_t* verb);

}  // namespace vel
