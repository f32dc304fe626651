/*
 * Creates, caches and releases the drawing objects that dialogs share, all held in one g_shared
 * object. InitUserInterface loads the theme library and walks the container's font records,
 * filling a vector indexed by font number; brushes are instead made on first request and cached by
 * RGB value. ReleaseUserInterface deletes what was created and resets the object, after which
 * handles given out earlier are dead and start-up may run again.
 */
#include "ui/ui_resources.h"

#include <cstring>
#include <map>
#include <vector>

#include "containers/resource_container.h"
#include "containers/resource_localized.h"
#include "containers/resource_strings.h"
#include "runtime/system_library.h"
#include "runtime/trace_log.h"

namespace vel {
namespace {

constexpr size_t kFontRecordSize = sizeof(LOGFONTW);  // 92 bytes

using SetWindowThemeFn = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
using IsAppThemedFn = BOOL(WINAPI*)();

struct SharedResources {
  bool started = false;
  HMODULE theme = nullptr;
  SetWindowThemeFn setWindowTheme = nullptr;
  HBRUSH hollow = nullptr;
  std::vector<HFONT> fonts;          // by number; null: unset
  std::map<COLORREF, HBRUSH> brushes;  // RGB colours of the style tables
};

SharedResources g_shared;

void TraceFontFailure(uint16_t id, DWORD error) {
  TraceFormat(kTraceFontNotLoaded, static_cast<unsigned>(kResourceFont),
              static_cast<unsigned>(id), static_cast<unsigned>(RunLanguage()), GetModuleHandleW(nullptr), error);
}

void LoadThemeLibrary() {
  g_shared.theme = LoadSystemLibrary(L"uxtheme.dll", kLibInSystemFolder, nullptr);
  if (!g_shared.theme) return;
  auto themed = ResolveExportAs<IsAppThemedFn>(g_shared.theme, "IsAppThemed");
  // SetWindowTheme is looked up only when the application is themed, so a null pointer is the
  // single test DrawWithoutTheme needs.
  if (themed && themed()) g_shared.setWindowTheme = ResolveExportAs<SetWindowThemeFn>(g_shared.theme, "SetWindowTheme");
}

// The record holds a LOGFONTW whose height is the size in points.
HFONT MakeFont(const uint8_t* data, uint32_t size, int pixelsPerInch, DWORD& error) {
  // The size is checked before the copy, which reads a full LOGFONTW; bytes after the first 92 are
  // ignored.
  if (size < kFontRecordSize) {
    error = ERROR_INVALID_DATA;
    return nullptr;
  }
  LOGFONTW font;
  std::memcpy(&font, data, kFontRecordSize);
  // The face name comes from resource data, so its last cell is forced to NUL to keep the string
  // bounded.
  font.lfFaceName[LF_FACESIZE - 1] = L'\0';
  // Points become pixels, and the negative sign asks for character height rather than cell height:
  // 9 points at 96 pixels per inch give -12.
  font.lfHeight = -MulDiv(font.lfHeight, pixelsPerInch, 72);
  HFONT made = CreateFontIndirectW(&font);
  error = made ? 0 : ERROR_INVALID_HANDLE;
  return made;
}

struct FontWalk {
  int pixelsPerInch;
  uint32_t records = 0;
  uint32_t made = 0;
};

int CreateOneFont(const uint8_t*, uint16_t, uint16_t id, void* context) {
  auto& walk = *static_cast<FontWalk*>(context);
  // Out-of-range ids are skipped before the count, so they play no part in the success test of
  // CreateFonts. Every path returns 1; failures show only as a gap between the two counters.
  if (id == 0 || id >= kFontSlots) return 1;
  ++walk.records;
  uint32_t size = 0;
  HMODULE module = nullptr;
  const uint8_t* data = LoadLocalizedData(kResourceFont, id, &size, &module);
  if (!data) return 1;  // the lookup traced its failure
  DWORD error = 0;
  HFONT font = MakeFont(data, size, walk.pixelsPerInch, error);
  if (!font) {
    TraceFontFailure(id, error);
    return 1;
  }
  // Slots below a new highest id are filled with null: id 5 in an empty vector gives six slots, of
  // which 0 to 4 stay unset.
  if (g_shared.fonts.size() <= id) g_shared.fonts.resize(id + 1u, nullptr);
  g_shared.fonts[id] = font;
  ++walk.made;
  return 1;
}

int ScreenPixelsPerInch() {
  HDC screen = GetDC(nullptr);
  int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

bool CreateFonts() {
  const uint8_t* container = RunContainer();
  if (!container) return true;
  FontWalk walk{ScreenPixelsPerInch()};
  EnumResourceIds(container, kResourceFont, CreateOneFont, &walk);
  // Partial success is enough: one font made from three records passes, none from three fails, and
  // no records at all passes.
  return walk.records == 0 || walk.made != 0;
}

}  // namespace

bool InitUserInterface() {
  if (g_shared.started) return true;
  // Set before the work, so a later call answers true even if this one returns false.
  g_shared.started = true;
  LoadThemeLibrary();
  g_shared.hollow = static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH));
  return CreateFonts();
}

void ReleaseUserInterface() {
  for (HFONT font : g_shared.fonts)
    if (font) DeleteObject(font);
  for (auto& [colour, brush] : g_shared.brushes) DeleteObject(brush);
  g_shared = SharedResources{};
}

bool UserInterfaceStarted() { return g_shared.started; }

HFONT UiFont(uint32_t number) { return number < g_shared.fonts.size() ? g_shared.fonts[number] : nullptr; }

uint32_t UiFontCount() { return static_cast<uint32_t>(g_shared.fonts.size()); }

COLORREF StyleColour(uint32_t colour) {
  // Bit 31 picks the system palette: 0x8000000F asks for index 15. Otherwise the top byte is
  // dropped, so 0x12345678 gives 0x345678.
  if (colour & 0x80000000u) return GetSysColor(static_cast<int>(colour & 0xFFFF));
  return static_cast<COLORREF>(colour & 0x00FFFFFF);
}

HBRUSH StyleColourBrush(uint32_t colour) {
  // System colour brushes belong to Windows and stay out of the cache, because
  // ReleaseUserInterface deletes everything in it.
  if (colour & 0x80000000u) return GetSysColorBrush(static_cast<int>(colour & 0xFFFF));
  COLORREF rgb = StyleColour(colour);
  auto found = g_shared.brushes.find(rgb);
  if (found != g_shared.brushes.end()) return found->second;
  HBRUSH brush = CreateSolidBrush(rgb);
  // A failed creation is not cached, so the next request for the colour tries again.
  if (brush) g_shared.brushes.emplace(rgb, brush);
  return brush;
}

HBRUSH HollowBrush() {
  return g_shared.hollow ? g_shared.hollow : static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH));
}

bool DrawWithoutTheme(HWND window) {
  if (!g_shared.setWindowTheme) return false;
  return SUCCEEDED(g_shared.setWindowTheme(window, L"", L""));
}

}  // namespace vel
