/*
 * Fills a rich edit control from a resource, opens its links and exports its text. LoadRichText
 * fetches the bytes and StreamRichText feeds them in through ReadPiece, as rich or plain text
 * according to IsRichText. ExportRichText goes the other way, through WritePiece into a temporary
 * file that the shell receives. The stream callbacks get their state through the cookie alone, so
 * it must live until the SendMessageW call returns.
 */
#include "ui/rich_text_viewer.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "containers/resource_container.h"
#include "containers/resource_localized.h"
#include "runtime/temp_files.h"
#include "ui/display_facts.h"

namespace vel {
namespace {

constexpr uint32_t kMinimumRichTextBytes = 7;
constexpr size_t kWindowTextCells = 261;

// What EM_STREAMIN's reader hands out: the bytes not yet given.
struct StreamSource {
  const uint8_t* data;
  uint32_t left;
};

// Called until it gives 0 bytes, which ends the stream. For 10000 bytes in requests of 4096 it
// gives 4096, 4096, 1808 and then 0.
DWORD CALLBACK ReadPiece(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given) {
  auto* source = reinterpret_cast<StreamSource*>(cookie);
  const uint32_t count = std::min<uint32_t>(source->left, wanted > 0 ? static_cast<uint32_t>(wanted) : 0);
  std::memcpy(buffer, source->data, count);
  source->data += count;
  source->left -= count;
  *given = static_cast<LONG>(count);
  return 0;
}

DWORD CALLBACK WritePiece(DWORD_PTR cookie, LPBYTE buffer, LONG count, LONG* written) {
  DWORD done = 0;
  // A nonzero return makes the control stop streaming.
  if (!WriteFile(reinterpret_cast<HANDLE>(cookie), buffer, static_cast<DWORD>(count), &done, nullptr)) return 1;
  *written = static_cast<LONG>(done);
  return 0;
}

bool StartsWith(const uint8_t* data, uint32_t size, const char* prefix) {
  const size_t length = std::strlen(prefix);
  // The size is compared first, so memcmp cannot read past short data.
  return size >= length && std::memcmp(data, prefix, length) == 0;
}

}  // namespace

void PrepareRichTextViewer(HWND viewer) {
  SendMessageW(viewer, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(5, 5));
  SendMessageW(viewer, EM_SETTARGETDEVICE, 0, 0);
  SendMessageW(viewer, EM_AUTOURLDETECT, TRUE, 0);
  // The current mask is read first so that notifications already enabled stay on; without ENM_LINK
  // the control sends no EN_LINK.
  const LRESULT mask = SendMessageW(viewer, EM_GETEVENTMASK, 0, 0);
  SendMessageW(viewer, EM_SETEVENTMASK, 0, mask | ENM_LINK);
  SendMessageW(viewer, EM_EXLIMITTEXT, 0, kRichTextLimit);
}

uint16_t RichTextResourceId(HWND viewer, uint16_t recordId) {
  wchar_t text[kWindowTextCells] = {};
  GetWindowTextW(viewer, text, static_cast<int>(std::size(text)));
  // "#120" gives 120 and "#12ab" gives 12, since parsing stops at the first other character.
  // "#70000" does not fit 16 bits and gives recordId.
  if (text[0] != L'#') return recordId;
  uint32_t id = 0;
  for (const wchar_t* p = text + 1; *p >= L'0' && *p <= L'9'; ++p) {
    id = id * 10 + static_cast<uint32_t>(*p - L'0');
    // Checked after each digit, so id stays at or below 655359 and cannot overflow.
    if (id > 0xFFFF) return recordId;
  }
  return static_cast<uint16_t>(id);
}

bool IsRichText(const uint8_t* data, uint32_t size) {
  // The minimum is the length of the longer prefix, so the six bytes "{\rtf1" alone count as plain
  // text.
  return size >= kMinimumRichTextBytes && (StartsWith(data, size, "{\\rtf1") || StartsWith(data, size, "{\\urtf1"));
}

void StreamRichText(HWND viewer, const uint8_t* data, uint32_t size) {
  StreamSource source{data, size};
  EDITSTREAM stream{reinterpret_cast<DWORD_PTR>(&source), 0, ReadPiece};
  SendMessageW(viewer, EM_SETREADONLY, FALSE, 0);
  // SF_TEXT without SF_UNICODE makes the control read plain text as ANSI bytes.
  SendMessageW(viewer, EM_STREAMIN, IsRichText(data, size) ? SF_RTF : SF_TEXT, reinterpret_cast<LPARAM>(&stream));
  SendMessageW(viewer, EM_SETREADONLY, TRUE, 0);
}

bool LoadRichText(HWND viewer, uint16_t id) {
  uint32_t size = 0;
  const uint8_t* data = LoadLocalizedData(kResourceRtf, id, &size, nullptr);
  if (!data) {
    // The template's "#id" is no text to show.
    SetWindowTextW(viewer, L"");
    return false;
  }
  StreamRichText(viewer, data, size);
  return true;
}

std::wstring RichTextRange(HWND viewer, const CHARRANGE& range) {
  // Also catches a cpMax of -1, with which the control means the end of the text.
  if (range.cpMax <= range.cpMin) return {};
  CHARRANGE saved{};
  // EM_GETSELTEXT reads nothing but the selection, so the range is selected for a moment and the
  // user's selection put back afterwards.
  SendMessageW(viewer, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&saved));
  CHARRANGE wanted = range;
  SendMessageW(viewer, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&wanted));
  // The extra cell takes the terminator that the control writes: range 10 to 25 needs 16 cells for
  // 15 characters.
  std::wstring text(static_cast<size_t>(range.cpMax - range.cpMin) + 1, L'\0');
  const LRESULT length = SendMessageW(viewer, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(text.data()));
  text.resize(std::min<size_t>(static_cast<size_t>(std::max<LRESULT>(length, 0)), text.size() - 1));
  SendMessageW(viewer, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&saved));
  return text;
}

LRESULT OnRichTextLink(HWND viewer, const ENLINK& link) {
  // The control reports other mouse messages over a link too; 0 lets it handle them as usual.
  if (link.msg != WM_LBUTTONUP && link.msg != WM_RBUTTONUP) return 0;
  const std::wstring target = RichTextRange(viewer, link.chrg);
  if (!target.empty()) ShellExecuteW(viewer, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return 0;
}

void ExportRichText(HWND viewer, const wchar_t* verb) {
  std::wstring path;
  UniqueHandle file;
  if (CreateTempFile(L"VLS", L".rtf", &path, file) != 0) return;
  EDITSTREAM stream{reinterpret_cast<DWORD_PTR>(file.get()), 0, WritePiece};
  SendMessageW(viewer, EM_STREAMOUT, SF_RTF, reinterpret_cast<LPARAM>(&stream));
  // Closed before the shell call, so the other program does not meet a file that is still open for
  // writing.
  file.reset();
  // Recorded, not deleted now: the program it is handed to still reads it.
  if (UiDisplay().deleteAtEnd) UiDisplay().deleteAtEnd(path.c_str());
  ShellExecuteW(viewer, verb, path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace vel
