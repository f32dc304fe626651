// The banner and rich-text window classes as real windows on the display:
// what a banner paints in each style (read back pixel by pixel), what a
// viewer shows from its text resource, and the registration of the classes.
#include "ui/window_classes.h"

#include <gtest/gtest.h>
#include <richedit.h>

#include <memory>
#include <string>

#include "containers/resource_container.h"
#include "containers/resource_strings.h"
#include "containers/resource_writer.h"
#include "runtime/runtime_context.h"
#include "tests/runtime/log_capture.h"
#include "tests/support/child_process.h"
#include "tests/support/ui_driver.h"
#include "tests/ui/image_test_support.h"
#include "ui/banner_window.h"
#include "ui/container_images.h"
#include "ui/control_images.h"
#include "ui/display_facts.h"
#include "ui/rich_text_viewer.h"
#include "ui/rich_text_window.h"

namespace vel {
namespace {

// SetUp registers this name as the main class, and the registration test uses it again to prove
// that it can be freed and taken once more.
constexpr const wchar_t* kTestMainClass = L"VLSWNDW_TEST";
// The two corner colours differ from both halves, so a margin pixel tells which corner the banner
// took its fill colour from.
constexpr COLORREF kTopLeft = RGB(0, 200, 0);
constexpr COLORREF kTopRight = RGB(230, 230, 0);
constexpr COLORREF kLeftHalf = RGB(200, 0, 0);
constexpr COLORREF kRightHalf = RGB(0, 0, 200);

// An 8 x 4 banner: red left half, blue right half, distinct top corners.
COLORREF BannerColor(int x, int y) {
  // The corners are tested before the halves; otherwise (0, 0) would come out red and (7, 0) blue.
  // Column 7 is the last one of the 8-pixel image.
  if (y == 0 && x == 0) return kTopLeft;
  if (y == 0 && x == 7) return kTopRight;
  return x < 4 ? kLeftHalf : kRightHalf;
}

// A 240 x 58 banner: a horizontal gradient.
COLORREF GradientColor(int x, int) { return RGB(30 + x / 4, 60 + x * 100 / 240, 140 + x * 90 / 240); }

struct TextCase {
  uint16_t id;
  std::string bytes;
};

// Every test starts with a running runtime, a resource container built in memory, the registered
// window classes and a visible host window for its controls. Display facts and run resources are
// shared state outside the fixture, so both ends of a test set them back. Controls are children of
// the host, so those a test leaves open go with it in TearDown.
class WindowClassesTest : public ::testing::Test {
 protected:
  // The order matters: the resources are in place before a control can ask for one, and the
  // classes are registered before a window of them is made. A failed ASSERT here skips the test
  // body but not TearDown, which therefore has to cope with a half-finished setup.
  void SetUp() override {
    ASSERT_EQ(RuntimeInit(), 0);
    log_ = std::make_unique<testing::LogCapture>(L"window_classes");
    ResourceContainerWriter writer;
    Add(writer, kResourceBitmap, 64, test::Dib24(8, 4, BannerColor));
    // An indexed bitmap with two colours: x & 1 picks entry 0 for even columns and entry 1 for odd
    // ones, so neighbouring pixels prove that both entries arrive.
    Add(writer, kResourceBitmap, 65, test::Dib8(4, 2, {RGB(10, 20, 30), RGB(200, 100, 50)},
                                                [](int x, int) { return uint8_t(x & 1); }));
    std::string truncated = test::Dib24(64, 64, BannerColor);
    // A row of 64 pixels at 24 bits takes 192 bytes and the 64 rows 12288, so 200 bytes cannot
    // hold even two rows, although the header still announces 64.
    truncated.resize(200);
    Add(writer, kResourceBitmap, 66, truncated);
    Add(writer, kResourceBitmap, 70, test::Dib24(240, 58, GradientColor));
    Add(writer, kResourceRtf, 64, "{\\rtf1\\ansi Hello {\\b bold} world\\par}");
    Add(writer, kResourceRtf, 65, "Plain text");
    Add(writer, kResourceRtf, 66, "{\\urtf1 Unicode rich}");
    Add(writer, kResourceRtf, 67, "{\\rtf}");
    // The groups are never closed, and \bin announces 99999999 bytes where only a few follow, so
    // the reader runs out of input in the middle of a group.
    Add(writer, kResourceRtf, 68, "{\\rtf1 {{{{\\bin99999999 broken");
    Add(writer, kResourceRtf, 69, "{\\rtf1 Visit https://example.com/licence today}");
    ASSERT_EQ(writer.Build(&container_), 0u);
    // The run gets a bare pointer into container_, so the vector must neither change nor go away
    // until TearDown passes nullptr.
    SetRunResources(container_.data(), 0x0409);
    UiDisplay() = DisplayFacts{};

    // The structure's own size goes into its first field, cbSize, which Windows checks on
    // registration; the remaining fields start as zero.
    WNDCLASSEXW main{sizeof(main)};
    main.lpfnWndProc = DefWindowProcW;
    main.hInstance = GetModuleHandleW(nullptr);
    main.lpszClassName = kTestMainClass;
    ASSERT_TRUE(RegisterWindowClasses(main));
    host_ = CreateWindowExW(0, L"STATIC", L"host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(host_, nullptr);
  }
  // This undoes SetUp backwards. Windows go first because a class cannot be unregistered while a
  // window of it exists, and the log capture ends before the runtime it was started under.
  void TearDown() override {
    if (host_) DestroyWindow(host_);
    UnregisterWindowClasses();
    UiDisplay() = DisplayFacts{};
    SetRunResources(nullptr, 0);
    log_.reset();
    RuntimeShutdown();
  }
  // The function returns void because ASSERT_EQ needs that. A failure here is recorded but leaves
  // only this function, so SetUp carries on with the next entry. The size excludes the string's
  // terminator, so the text entries are handed over without one.
  static void Add(ResourceContainerWriter& writer, uint16_t type, uint16_t id, const std::string& bytes) {
    ASSERT_EQ(writer.Add(type, id, 0, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0u);
  }

  // Dialogs hand an ordinal title to the control as 0xFFFF and the id.
  HWND Banner(const wchar_t* name, DWORD style, int width, int height, DWORD exStyle = 0) {
    return CreateWindowExW(exStyle, kBannerClass, name, WS_CHILD | WS_VISIBLE | style, 0, 0, width, height, host_,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  HWND Viewer(const wchar_t* text) {
    // The viewer is prepared but still empty: a test calls LoadRichText itself, so that it can
    // check the result and choose the id.
    HWND viewer = CreateWindowExW(0, kRichTextClass, text, WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, 0, 0,
                                  280, 100, host_, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (viewer) PrepareRichTextViewer(viewer);
    return viewer;
  }
  static std::wstring ViewerText(HWND viewer) {
    // Two messages are needed: the first asks for the length in characters, the second copies the
    // text. 1200 is the code page number of UTF-16 in both.
    GETTEXTLENGTHEX length{GTL_DEFAULT, 1200};
    const LRESULT count = SendMessageW(viewer, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
    // One more unit makes room for the terminator, and the next structure wants its size in bytes:
    // 16 characters need 17 units, which is 34 bytes.
    std::wstring text(size_t(count) + 1, L'\0');
    GETTEXTEX get{DWORD(text.size() * sizeof(wchar_t)), GT_DEFAULT, 1200, nullptr, nullptr};
    const LRESULT got = SendMessageW(viewer, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get),
                                     reinterpret_cast<LPARAM>(text.data()));
    // Cutting to the count really copied drops the terminator. The loop below then removes closing
    // paragraph marks, so tests can compare with the bare words.
    text.resize(size_t(got));
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n')) text.pop_back();
    return text;
  }
  // What the banner paints into a surface of its client size, laid out as its own device context is.
  static std::unique_ptr<test::Surface> Print(HWND banner) {
    RECT client{};
    GetClientRect(banner, &client);
    // A client rectangle starts at (0, 0), so its right and bottom are the width and height.
    auto surface = std::make_unique<test::Surface>(client.right, client.bottom);
    if (GetWindowLongW(banner, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) SetLayout(surface->dc(), LAYOUT_RTL);
    // WM_PRINTCLIENT makes the window draw into the given device context, so the pixels do not
    // depend on what covers the window on the screen.
    SendMessageW(banner, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(surface->dc()), PRF_CLIENT);
    return surface;
  }

  // Owns the bytes that the run's resources point into.
  std::vector<uint8_t> container_;
  std::unique_ptr<testing::LogCapture> log_;
  // Stays null until SetUp has made the window, which is how TearDown knows whether there is one
  // to destroy.
  HWND host_ = nullptr;
};

TEST_F(WindowClassesTest, ClassesAreRegisteredInOrderAndGoAgain) {
  WNDCLASSEXW info{sizeof(info)};
  ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), kBannerClass, &info));
  EXPECT_EQ(info.style, UINT(CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS));
  // Two pointer-sized slots in each window, which other tests read through kBannerBitmapSlot and
  // kBannerPaletteSlot.
  EXPECT_EQ(info.cbWndExtra, int(2 * sizeof(LONG_PTR)));
  EXPECT_EQ(info.hbrBackground, nullptr);
  // LoadCursorW returns a shared handle for a system cursor, so comparing handles is enough.
  EXPECT_EQ(info.hCursor, LoadCursorW(nullptr, IDC_ARROW));
  ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), kRichTextClass, &info));
  // The first library of the list that Wine has.
  ASSERT_NE(RichTextBaseClass(), nullptr);
  EXPECT_STREQ(RichTextBaseClass(), L"RICHEDIT50W");
  ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), kTestMainClass, &info));

  // Unregistering by hand must remove all three classes and forget the rich-text base class, or
  // the registration further down could not succeed.
  UnregisterWindowClasses();
  EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), kBannerClass, &info));
  EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), kRichTextClass, &info));
  EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), kTestMainClass, &info));
  EXPECT_EQ(RichTextBaseClass(), nullptr);

  WNDCLASSEXW main{sizeof(main)};
  main.lpfnWndProc = DefWindowProcW;
  main.hInstance = GetModuleHandleW(nullptr);
  main.lpszClassName = kTestMainClass;
  // This succeeds only if the round above left no class behind.
  EXPECT_TRUE(RegisterWindowClasses(main));
  // A second registration of the same main class fails, and nothing stays half registered.
  EXPECT_FALSE(RegisterWindowClasses(main));
}

TEST_F(WindowClassesTest, BannerIdComesFromEveryFormOfTheCreationName) {
  EXPECT_EQ(BannerBitmapId(MAKEINTRESOURCEW(64)), 64);
  // 0x0041 is 65. The second backslash ends the first escape, so the literal holds two characters:
  // the ordinal mark and the id.
  EXPECT_EQ(BannerBitmapId(L"\xFFFF\x0041"), 65);
  EXPECT_EQ(BannerBitmapId(L"64"), 64);
  EXPECT_EQ(BannerBitmapId(L"#65"), 65);
  EXPECT_EQ(BannerBitmapId(L"banner"), 0);
  // 70000 does not fit into 16 bits. Cutting it down would give 4464, a valid-looking id, so the
  // answer must be 0, the same as for a name without a number.
  EXPECT_EQ(BannerBitmapId(L"70000"), 0);
  EXPECT_EQ(BannerBitmapId(nullptr), 0);
}

TEST_F(WindowClassesTest, StretchedBannerCoversTheClientArea) {
  // 0x0040 is bitmap 64. Its 8 x 4 pixels fill 16 x 8, so each becomes a 2 x 2 block: (15, 0)
  // shows column 7 of row 0, and (2, 6) shows column 1 of row 3.
  HWND banner = Banner(L"\xFFFF\x0040", 0, 16, 8);
  ASSERT_NE(banner, nullptr);
  auto surface = Print(banner);
  EXPECT_EQ(surface->Pixel(0, 0), kTopLeft) << test::Hex(surface->Pixel(0, 0));
  EXPECT_EQ(surface->Pixel(15, 0), kTopRight) << test::Hex(surface->Pixel(15, 0));
  EXPECT_EQ(surface->Pixel(2, 6), kLeftHalf);
  EXPECT_EQ(surface->Pixel(13, 6), kRightHalf);
  // The id is not the window's text, and the window lets clicks through.
  wchar_t text[16] = L"x";
  // A return value of 0 means that no characters were copied, so a screen reader or a dialog is
  // not handed the ordinal as text.
  EXPECT_EQ(SendMessageW(banner, WM_GETTEXT, 16, reinterpret_cast<LPARAM>(text)), 0);
  // HTTRANSPARENT makes Windows pass the hit on to a window of the same thread that lies
  // underneath.
  EXPECT_EQ(SendMessageW(banner, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
  EXPECT_EQ(SendMessageW(banner, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

TEST_F(WindowClassesTest, CentredBannerKeepsItsSizeAndFillsTheMarginWithACornerColour) {
  struct Case {
    DWORD exStyle;
    COLORREF margin;
  } cases[] = {{0, kTopLeft}, {WS_EX_LAYOUTRTL, kTopRight}};
  // The margin colour follows the reading direction: the image's top-left pixel in an ordinary
  // window, its top-right pixel in a mirrored one.
  for (const Case& c : cases) {
    HWND banner = Banner(L"\xFFFF\x0040", kBannerCentred, 40, 20, c.exStyle);
    ASSERT_NE(banner, nullptr);
    auto surface = Print(banner);
    // The image, 8 x 4, centred at (16, 8) and not mirrored even in a mirrored
    // window: its red half comes first on the screen. (Wine places a mirrored
    // copy one pixel left of where it clips, and the margin covers that
    // column: the columns are searched.)
    int red = -1, blue = -1;
    // Scanning from right to left leaves the leftmost column of each colour in red and blue. Row
    // 10 is row 2 of the image, below the special corners. Unmirrored, red starts at 16 and blue 4
    // columns later at 20. A colour that is missing stays at -1 and fails the checks below.
    for (int x = 39; x >= 0; --x) {
      if (surface->Pixel(x, 10) == kLeftHalf) red = x;
      if (surface->Pixel(x, 10) == kRightHalf) blue = x;
    }
    EXPECT_GT(blue, red) << red << " " << blue << " exStyle " << c.exStyle;
    EXPECT_GE(red, 15);
    EXPECT_LE(blue, 20);
    if (!c.exStyle) {
      EXPECT_EQ(blue - red, 4);
      EXPECT_EQ(red, 16);
      // The image covers columns 16 to 23 and rows 8 to 11, so (23, 8) is its top-right corner.
      EXPECT_EQ(surface->Pixel(23, 8), kTopRight);
    }
    // Besides two outer corners of the window, these points lie close around the image: column 24
    // is the first one to its right and row 12 the first one below it.
    for (POINT p : {POINT{0, 0}, POINT{39, 19}, POINT{14, 8}, POINT{24, 11}, POINT{20, 12}})
      EXPECT_EQ(surface->Pixel(p.x, p.y), c.margin) << p.x << "," << p.y << " " << test::Hex(surface->Pixel(p.x, p.y));
    DestroyWindow(banner);
  }
}

TEST_F(WindowClassesTest, TopLeftBannerTakesTheImageSizeScaledUnlessUnscaled) {
  // The expected size is the image size times dpi / 96: 8 x 4 becomes 16 x 8 at 192 dpi and 12 x 6
  // at 144 dpi. With kBannerUnscaled it stays 8 x 4.
  struct Case {
    uint32_t dpi;
    DWORD style;
    SIZE client;
  } cases[] = {
      {96, kBannerTopLeft, {8, 4}},
      {192, kBannerTopLeft, {16, 8}},
      {192, kBannerTopLeft | kBannerUnscaled, {8, 4}},
      {144, kBannerTopLeft | kBannerSunken, {12, 6}},
  };
  for (const Case& c : cases) {
    // The resolution must be set before the window is made, since the client size is checked
    // straight after creation.
    UiDisplay().dpiX = UiDisplay().dpiY = c.dpi;
    // The 100 x 100 asked for must not survive: in this style the image decides the size.
    HWND banner = Banner(L"\xFFFF\x0040", c.style, 100, 100);
    ASSERT_NE(banner, nullptr);
    RECT client{};
    GetClientRect(banner, &client);
    // The client area is measured, not the window, so the sunken case shows that its edge is added
    // around the image and takes nothing from it.
    EXPECT_EQ(client.right, c.client.cx) << c.dpi << " style 0x" << std::hex << c.style;
    EXPECT_EQ(client.bottom, c.client.cy);
    EXPECT_EQ((GetWindowLongW(banner, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0, (c.style & kBannerSunken) != 0);
    auto surface = Print(banner);
    EXPECT_EQ(surface->Pixel(0, 0), kTopLeft);
    EXPECT_EQ(surface->Pixel(c.client.cx - 1, c.client.cy - 1), kRightHalf);
    DestroyWindow(banner);
  }
}

TEST_F(WindowClassesTest, BannerWithoutUsableBitmapPaintsTheButtonFace) {
  // 99: no such entry; 66: a DIB whose rows reach past its block.
  const wchar_t* names[] = {L"\xFFFF\x0063", L"\xFFFF\x0042", L"not a number"};
  for (const wchar_t* name : names) {
    HWND banner = Banner(name, kBannerCentred, 20, 10);
    ASSERT_NE(banner, nullptr) << "the page still opens";
    // An empty slot beside a valid window handle shows that a failed load does not make window
    // creation fail.
    EXPECT_EQ(GetWindowLongPtrW(banner, kBannerBitmapSlot), 0);
    auto surface = Print(banner);
    // (10, 5) lies where a centred image would be, so the fill must reach the middle and not just
    // a margin.
    EXPECT_EQ(surface->Pixel(10, 5), GetSysColor(COLOR_BTNFACE));
    DestroyWindow(banner);
  }
}

TEST_F(WindowClassesTest, PaletteBannerKeepsItsPaletteUntilDestroyed) {
  // The window has the 4 x 2 size of bitmap 65, so its pixels are drawn one to one and can be
  // compared exactly.
  HWND banner = Banner(L"\xFFFF\x0041", 0, 4, 2);
  ASSERT_NE(banner, nullptr);
  // The window owns this palette; the test borrows the handle and must not delete it.
  auto palette = reinterpret_cast<HPALETTE>(GetWindowLongPtrW(banner, kBannerPaletteSlot));
  ASSERT_NE(palette, nullptr);
  PALETTEENTRY entries[4] = {};
  // As many entries as the section's colour table has (GDI may round it up).
  ASSERT_GE(GetPaletteEntries(palette, 0, 4, entries), 2u);
  EXPECT_EQ(RGB(entries[0].peRed, entries[0].peGreen, entries[0].peBlue), RGB(10, 20, 30));
  EXPECT_EQ(RGB(entries[1].peRed, entries[1].peGreen, entries[1].peBlue), RGB(200, 100, 50));
  EXPECT_EQ(SendMessageW(banner, WM_QUERYNEWPALETTE, 0, 0), 1);
  auto surface = Print(banner);
  EXPECT_EQ(surface->Pixel(0, 0), RGB(10, 20, 30));
  EXPECT_EQ(surface->Pixel(1, 0), RGB(200, 100, 50));
  DestroyWindow(banner);
  // GetObjectType returns 0 for a handle that no longer names a GDI object.
  EXPECT_EQ(GetObjectType(palette), 0u) << "the palette went with its window";
}

TEST_F(WindowClassesTest, TrueColourBannerGetsAHalftonePaletteOnA256ColourDisplay) {
  struct Case {
    uint32_t colorBits;
    bool palette;
  } cases[] = {{24, false}, {16, false}, {8, true}, {4, true}};
  // At 16 and 24 bits the palette slot stays empty; at 8 and 4 bits it is filled although bitmap
  // 64 has no colour table. WM_QUERYNEWPALETTE is answered with 1 in both situations.
  for (const Case& c : cases) {
    UiDisplay().colorBits = c.colorBits;
    HWND banner = Banner(L"\xFFFF\x0040", 0, 16, 8);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(GetWindowLongPtrW(banner, kBannerPaletteSlot) != 0, c.palette) << c.colorBits << " bits";
    EXPECT_EQ(SendMessageW(banner, WM_QUERYNEWPALETTE, 0, 0), 1);
    auto surface = Print(banner);
    EXPECT_EQ(surface->Pixel(2, 6), kLeftHalf) << "drawn through the palette";
    DestroyWindow(banner);
  }
}

TEST_F(WindowClassesTest, ViewerShowsItsTextResourceInTheRightFormat) {
  struct Case {
    const wchar_t* windowText;
    std::wstring shown;
  } cases[] = {
      {L"#64", L"Hello bold world"},
      {L"#65", L"Plain text"},
      {L"#66", L"Unicode rich"},
      // Too short to count as rich text: shown as it is.
      {L"#67", L"{\\rtf}"},
  };
  for (const Case& c : cases) {
    HWND viewer = Viewer(c.windowText);
    ASSERT_NE(viewer, nullptr);
    // The fallback id 1 does not exist in the container, so the load below succeeds only if the id
    // was read from the window text.
    const uint16_t id = RichTextResourceId(viewer, 1);
    EXPECT_TRUE(LoadRichText(viewer, id)) << testing::Utf8(c.windowText);
    EXPECT_EQ(ViewerText(viewer), c.shown) << testing::Utf8(c.windowText);
    EXPECT_NE(GetWindowLongW(viewer, GWL_STYLE) & ES_READONLY, 0) << "read-only again after streaming";
    // Without ENM_LINK in its event mask a rich edit control sends no notifications about links.
    EXPECT_NE(SendMessageW(viewer, EM_GETEVENTMASK, 0, 0) & ENM_LINK, 0);
    EXPECT_EQ(SendMessageW(viewer, EM_GETLIMITTEXT, 0, 0), LRESULT(kRichTextLimit));
    DestroyWindow(viewer);
  }
}

TEST_F(WindowClassesTest, ViewerWithoutTextOrWithBrokenTextStaysUsable) {
  HWND viewer = Viewer(L"no id here");
  ASSERT_NE(viewer, nullptr);
  // The window text holds no number, so the second argument comes back unchanged.
  EXPECT_EQ(RichTextResourceId(viewer, 99), 99) << "the record's id when the text names none";
  EXPECT_FALSE(LoadRichText(viewer, 99));
  EXPECT_EQ(ViewerText(viewer), L"");
  // Exactly one line is expected for the one failed load, carrying the language 0x0409 that SetUp
  // gave to the run.
  const auto misses = log_->Lines(0x70033);
  ASSERT_EQ(misses.size(), 1u);
  EXPECT_NE(misses[0].find("|0x0409|"), std::string::npos) << misses[0];
  EXPECT_NE(misses[0].find("|1814"), std::string::npos) << misses[0];

  // A broken document still counts as loaded, because the entry exists. What the control made of
  // it is left open; it must merely be read-only again and alive.
  EXPECT_TRUE(LoadRichText(viewer, 68));
  EXPECT_NE(GetWindowLongW(viewer, GWL_STYLE) & ES_READONLY, 0);
  EXPECT_TRUE(IsWindow(viewer));
  DestroyWindow(viewer);
}

TEST_F(WindowClassesTest, ViewerLinkTextIsReadWithTheSelectionKept) {
  HWND viewer = Viewer(L"#69");
  ASSERT_NE(viewer, nullptr);
  ASSERT_TRUE(LoadRichText(viewer, 69));
  const std::wstring shown = ViewerText(viewer);
  const size_t at = shown.find(L"https://");
  ASSERT_NE(at, std::wstring::npos);
  // Reading a range may need to move the selection, so characters 1 to 3 are selected first and
  // must be selected again afterwards.
  CHARRANGE keep{1, 3};
  SendMessageW(viewer, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&keep));
  // The end is exclusive. "Visit " puts the address at 6, so the range is 6 to 31. The whole
  // address has 27 characters; taking 25 shows that the given range is read and not the full link.
  const CHARRANGE link{LONG(at), LONG(at + 25)};
  EXPECT_EQ(RichTextRange(viewer, link), L"https://example.com/licen");
  CHARRANGE now{};
  SendMessageW(viewer, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&now));
  EXPECT_EQ(now.cpMin, 1);
  EXPECT_EQ(now.cpMax, 3);
  EXPECT_EQ(RichTextRange(viewer, CHARRANGE{5, 5}), L"");
  // A mouse move over the link opens nothing.
  ENLINK move{};
  move.msg = WM_MOUSEMOVE;
  move.chrg = link;
  EXPECT_EQ(OnRichTextLink(viewer, move), 0);
  DestroyWindow(viewer);
}

TEST_F(WindowClassesTest, ExportedTextIsRecordedForDeletionAtTheEnd) {
  // Being static, the string can be used by a lambda without captures. It also outlives one run of
  // the test, hence the clear when the test is repeated.
  static std::wstring recorded;
  recorded.clear();
  // The callback just notes the path, so the file is still there to be read below and the test has
  // to delete it. TearDown takes the callback away again.
  UiDisplay().deleteAtEnd = [](const wchar_t* path) { recorded = path; };
  HWND viewer = Viewer(L"#64");
  ASSERT_TRUE(LoadRichText(viewer, 64));
  // An unknown verb: the shell refuses, the file is made and recorded all the same.
  ExportRichText(viewer, L"velnoverb");
  ASSERT_FALSE(recorded.empty());
  EXPECT_NE(recorded.find(L"VLS"), std::wstring::npos);
  EXPECT_EQ(recorded.substr(recorded.size() - 4), L".rtf");
  HANDLE file = CreateFileW(recorded.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char head[8] = {};
  DWORD got = 0;
  // Six bytes are exactly the opening "{\rtf1", and the string compared is built from the count
  // really read, so a shorter file fails instead of matching by chance.
  ReadFile(file, head, 6, &got, nullptr);
  CloseHandle(file);
  EXPECT_EQ(std::string(head, got), "{\\rtf1");
  DeleteFileW(recorded.c_str());
  DestroyWindow(viewer);
}

TEST_F(WindowClassesTest, LocalizedBitmapsComeFromTheContainerOtherImagesTheWindowsWay) {
  // Zero for width and height keeps the image's own 8 x 4 size. The caller owns the bitmap and
  // deletes it.
  auto bitmap = static_cast<HBITMAP>(LoadLocalizedBitmap(MAKEINTRESOURCEW(64), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  ASSERT_NE(bitmap, nullptr);
  DIBSECTION section{};
  // GetObjectW fills a whole DIBSECTION just for a DIB section; for another bitmap it would return
  // the smaller size of BITMAP.
  EXPECT_EQ(GetObjectW(bitmap, sizeof section, &section), int(sizeof section)) << "a DIB section";
  EXPECT_EQ(section.dsBm.bmWidth, 8);
  EXPECT_EQ(section.dsBm.bmHeight, 4);
  DeleteObject(bitmap);
  // Asking for 16 x 2 doubles the width and halves the height, so a loader that kept the
  // proportions would be noticed.
  bitmap = static_cast<HBITMAP>(LoadLocalizedBitmap(MAKEINTRESOURCEW(64), IMAGE_BITMAP, 16, 2, 0));
  ASSERT_NE(bitmap, nullptr);
  BITMAP facts{};
  GetObjectW(bitmap, sizeof facts, &facts);
  EXPECT_EQ(facts.bmWidth, 16) << "the size asked for";
  EXPECT_EQ(facts.bmHeight, 2);
  DeleteObject(bitmap);
  EXPECT_EQ(LoadLocalizedBitmap(MAKEINTRESOURCEW(99), IMAGE_BITMAP, 0, 0, 0), nullptr);
  EXPECT_EQ(LoadLocalizedBitmap(L"banner", IMAGE_BITMAP, 0, 0, 0), nullptr) << "the container knows numbers only";
  EXPECT_EQ(LoadLocalizedBitmap(L"C:\\no\\such.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
  // The test program has no icon 7 of its own.
  EXPECT_EQ(LoadLocalizedBitmap(MAKEINTRESOURCEW(7), IMAGE_ICON, 0, 0, 0), nullptr);
}

TEST_F(WindowClassesTest, ButtonsAndIconsTakeTheImagesTheirTextsName) {
  uint16_t id = 0;
  // Starting from -1 shows that the 0 expected further down was really written.
  int size = -1;
  EXPECT_TRUE(ParseIconText(L"64,32", &id, &size));
  EXPECT_EQ(id, 64);
  EXPECT_EQ(size, 32);
  EXPECT_TRUE(ParseIconText(L"7", &id, &size));
  EXPECT_EQ(size, 0) << "no size: the icon's default";
  EXPECT_FALSE(ParseIconText(L"icon", &id, &size));

  HWND button = CreateWindowExW(0, L"BUTTON", L"64", WS_CHILD | BS_PUSHBUTTON | BS_BITMAP, 0, 0, 40, 20, host_,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(ApplyButtonBitmap(button));
  auto first = reinterpret_cast<HBITMAP>(SendMessageW(button, BM_GETIMAGE, IMAGE_BITMAP, 0));
  ASSERT_NE(first, nullptr);
  BITMAP facts{};
  ASSERT_NE(GetObjectW(first, sizeof facts, &facts), 0);
  EXPECT_EQ(facts.bmWidth, 8);
  // BM_SETIMAGE does not free the image it replaces, so applying a bitmap a second time has to
  // delete the first one or it would leak.
  ASSERT_TRUE(ApplyButtonBitmap(button));
  EXPECT_EQ(GetObjectType(first), 0u) << "the replaced bitmap is freed";
  SetWindowTextW(button, L"99");
  EXPECT_FALSE(ApplyButtonBitmap(button)) << "no such bitmap: the button keeps its own";
  EXPECT_NE(SendMessageW(button, BM_GETIMAGE, IMAGE_BITMAP, 0), 0);
  // The handle is fetched before the release, because afterwards the button no longer names it.
  auto second = reinterpret_cast<HBITMAP>(SendMessageW(button, BM_GETIMAGE, IMAGE_BITMAP, 0));
  ReleaseControlImage(button);
  EXPECT_EQ(GetObjectType(second), 0u);
  EXPECT_EQ(SendMessageW(button, BM_GETIMAGE, IMAGE_BITMAP, 0), 0);

  // The application icon of user32 stands in for an icon of the executable.
  HWND icon = CreateWindowExW(0, L"STATIC", L"32512,32", WS_CHILD | SS_ICON, 0, 0, 32, 32, host_, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(icon, nullptr);
  // An SS_ICON control takes its creation title as the name of an icon resource, so the text is
  // set again once the window exists.
  SetWindowTextW(icon, L"32512,32");
  ASSERT_TRUE(ApplyControlIcon(icon, GetModuleHandleW(L"user32.dll")));
  auto shown = reinterpret_cast<HICON>(SendMessageW(icon, STM_GETIMAGE, IMAGE_ICON, 0));
  ASSERT_NE(shown, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(shown, &info));
  BITMAP colour{};
  // A black-and-white icon has no colour bitmap, so the mask is measured instead; its width is the
  // same.
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof colour, &colour);
  EXPECT_EQ(colour.bmWidth, 32);
  // GetIconInfo hands out copies of the bitmaps, which the caller must delete; the icon itself
  // stays with the control.
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  ReleaseControlImage(icon);
  EXPECT_EQ(SendMessageW(icon, STM_GETIMAGE, IMAGE_ICON, 0), 0);
  DestroyWindow(icon);
  DestroyWindow(button);
}

// An extended dialog template with one control per row: class and title
// (an ordinal title is 0xFFFF and the id, as resource compilers write it).
class TemplateWriter {
 public:
  TemplateWriter() {
    // The version 1 and the mark 0xFFFF identify an extended template. With the three double words
    // that follow, the control count lands at index 8. An index is kept rather than a pointer
    // because the vector moves as it grows. The comma operators guarantee the order from left to
    // right.
    Word(1), Word(0xFFFF), Dword(0), Dword(0), Dword(WS_POPUP | WS_VISIBLE), countAt_ = words_.size(), Word(0);
    Word(0), Word(0), Word(200), Word(120), Word(0), Word(0), Word(0);  // box, no menu, class or title
  }
  // Appends one item and raises the count. Items must begin on a 4-byte boundary, so a zero word
  // is added first when the number of words is odd; the header has 16 words and needs none.
  void Control(const wchar_t* type, const std::wstring& title, int id, DWORD style, short y) {
    while (words_.size() % 2) Word(0);
    Dword(0), Dword(0), Dword(WS_CHILD | WS_VISIBLE | style);
    Word(0), Word(uint16_t(y)), Word(180), Word(40), Dword(DWORD(id));
    for (const wchar_t* p = type; *p; ++p) Word(*p);
    Word(0);
    // Looping over the string's length copies an ordinal title as its two words, 0xFFFF and the
    // id.
    for (wchar_t c : title) Word(c);
    if (title.empty() || title[0] != 0xFFFF) Word(0);  // an ordinal has no terminator
    Word(0);  // no creation data
    ++words_[countAt_];
  }
  // The pointer is valid until the next Control call, which may move the words. Windows takes
  // extended templates through the same pointer type.
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  // The returned 0 has no meaning; it lets calls be joined with commas and lets Dword end in a
  // value.
  int Word(uint16_t w) { return words_.push_back(w), 0; }
  // The low word goes first, as Windows lays out a double word in memory: 100 becomes 100, 0.
  int Dword(DWORD d) { return Word(uint16_t(d)), Word(uint16_t(d >> 16)); }
  std::vector<uint16_t> words_;
  size_t countAt_ = 0;
};

// Both classes in a dialog made from a template, as the wizard's pages are.
TEST_F(WindowClassesTest, TemplateControlsFindTheirBitmapAndText) {
  TemplateWriter page;
  // Joining the mark and the id as separate characters gives the two-word ordinal form that
  // Control writes without a terminator.
  page.Control(kBannerClass, std::wstring(L"\xFFFF") + wchar_t(64), 100, kBannerCentred, 0);
  page.Control(kRichTextClass, L"#64", 101, ES_MULTILINE | ES_READONLY, 50);
  // The call returns at once with a modeless dialog. The procedure answers FALSE to every message,
  // which leaves the handling to the dialog manager.
  HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), page.get(), nullptr,
                                           [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
  ASSERT_NE(dialog, nullptr) << GetLastError();
  HWND banner = GetDlgItem(dialog, 100);
  HWND viewer = GetDlgItem(dialog, 101);
  ASSERT_NE(banner, nullptr);
  ASSERT_NE(viewer, nullptr);
  EXPECT_NE(GetWindowLongPtrW(banner, kBannerBitmapSlot), 0) << "the ordinal title named bitmap 64";
  PrepareRichTextViewer(viewer);
  EXPECT_EQ(RichTextResourceId(viewer, 1), 64);
  ASSERT_TRUE(LoadRichText(viewer, 64));
  EXPECT_EQ(ViewerText(viewer), L"Hello bold world");
  DestroyWindow(dialog);
}

// The classes on a real page: a top banner over a licence text, photographed.
TEST_F(WindowClassesTest, BannerAndViewerOnScreen) {
  SetWindowPos(host_, HWND_TOPMOST, 40, 40, 300, 200, SWP_SHOWWINDOW);
  // 0x0046 is bitmap 70, the 240 x 58 gradient. The window is 60 pixels wider and equally high, so
  // there is a margin at the sides but none above or below.
  HWND banner = Banner(L"\xFFFF\x0046", kBannerCentred, 300, 58);
  HWND viewer = CreateWindowExW(0, kRichTextClass, L"#64", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, 10, 70,
                                280, 120, host_, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(banner, nullptr);
  ASSERT_NE(viewer, nullptr);
  PrepareRichTextViewer(viewer);
  ASSERT_TRUE(LoadRichText(viewer, 64));
  // RDW_UPDATENOW paints before the call returns, so the windows are drawn before the screenshot;
  // the loop below deals with messages still waiting.
  RedrawWindow(host_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  // What the banner shows, printed by the system's own path (WM_PRINT): the
  // shared display may have other tests' windows over it.
  test::Surface surface(300, 58);
  ASSERT_TRUE(PrintWindow(banner, surface.dc(), PW_CLIENTONLY));
  // The image centred (30 pixels of margin each side in its top-left colour).
  EXPECT_EQ(surface.Pixel(5, 20), GradientColor(0, 0)) << test::Hex(surface.Pixel(5, 20));
  // Screen column 150 is image column 120, which is RGB(60, 110, 185). The gradient ignores y, so
  // the row is of no importance.
  EXPECT_EQ(surface.Pixel(30 + 120, 20), GradientColor(120, 0)) << test::Hex(surface.Pixel(150, 20));
  // The image ends at column 270, so 295 is margin and repeats the colour of the left one.
  EXPECT_EQ(surface.Pixel(295, 20), GradientColor(0, 0));
  EXPECT_EQ(ViewerText(viewer), L"Hello bold world");
  EXPECT_TRUE(test::SaveScreenshot(test::HostPathToWindows(VEL_TEST_OUTPUT_DIR) + L"\\ui_banner_and_viewer.bmp"));
}

}  // namespace
}  // namespace vel
