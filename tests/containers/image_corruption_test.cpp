// Randomized corruption of the images and rich texts a container carries:
// packed DIBs whose header lies about sizes, counts and formats, truncated
// blocks, and broken rich text streamed into a viewer. Every case gives a
// bitmap or none and a viewer that still answers; no byte outside the block
// is read (each block ends at an inaccessible page).
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "containers/resource_container.h"
#include "containers/resource_strings.h"
#include "containers/resource_writer.h"
#include "runtime/runtime_context.h"
#include "tests/containers/resource_test_support.h"
#include "tests/ui/image_test_support.h"
#include "ui/container_images.h"
#include "ui/dib_bitmap.h"
#include "ui/rich_text_viewer.h"
#include "ui/rich_text_window.h"

namespace vel {
namespace {

using test::GuardedBytes;

// The seed fixes every case: the same order of draws gives the same bytes, so a reported case
// number can be replayed. Adding, removing or reordering a draw changes the cases after it.
constexpr uint64_t kSeed = 0x1A6E2026;
constexpr int kDibCases = 3000;
constexpr int kTextCases = 300;

// The header fields a lie goes into: offset and width in bytes.
struct HeaderField {
  uint32_t offset;
  uint32_t size;
};
// All these fields end within the first 36 bytes of the header, so writing one into an uncut base
// stays inside its string.
constexpr HeaderField kFields[] = {
    {0, 4},   // biSize
    {4, 4},   // biWidth
    {8, 4},   // biHeight
    {14, 2},  // biBitCount
    {16, 4},  // biCompression
    {20, 4},  // biSizeImage
    {32, 4},  // biClrUsed
};

// Gives the well-formed starting points that MakeCase damages. The greys 128 and 192 in the 8-bit
// palette are colours that LR_LOADMAP3DCOLORS replaces, so the flag sets that contain it have
// something to map.
std::vector<std::string> BaseDibs() {
  auto colour = [](int x, int y) { return RGB(x * 20, y * 30, 99); };
  std::vector<std::string> dibs = {
      test::Dib24(13, 7, colour),
      test::Dib8(9, 5, {RGB(1, 2, 3), RGB(128, 128, 128), RGB(192, 192, 192)},
                 [](int x, int y) { return uint8_t((x + y) % 3); }),
  };
  // A 1-bit and a 4-bit DIB: the 8-bit one with its bit count lowered.
  for (uint16_t bits : {uint16_t(1), uint16_t(4)}) {
    // Lowering the bit count leaves more pixel data than needed: a row of 9 pixels takes 12 bytes
    // at 8 bits, 8 bytes at 4 bits and 4 bytes at 1 bit, so the rows still fit in the block.
    std::string dib = dibs[1];
    std::memcpy(dib.data() + 14, &bits, 2);
    dibs.push_back(dib);
  }
  return dibs;
}

// Picks a value near a limit: small counts, header sizes, the 16-bit and 32-bit edges, and the
// block length itself with its two neighbours. The random entry is drawn on each call even when
// another is picked, so a call always uses two draws.
uint32_t Lie(std::mt19937_64& random, uint32_t size) {
  const uint32_t values[] = {0, 1, 2, 3, 4, 5, 8, 12, 16, 24, 32, 40, 52, 108, 124, 255, 256, 257, 0xFFFF, 0x10000,
                             0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, size, size + 1, size - 1, uint32_t(random())};
  return values[random() % std::size(values)];
}

// Copies one base and damages it in one of four ways: a lying field, a cut, a changed byte, or a
// lying field followed by a cut.
std::string MakeCase(std::mt19937_64& random, const std::vector<std::string>& bases) {
  std::string dib = bases[random() % bases.size()];
  switch (random() % 4) {
    case 0: {
      const HeaderField field = kFields[random() % std::size(kFields)];
      const uint32_t value = Lie(random, uint32_t(dib.size()));
      // A two-byte field takes only the low half of the value, so 0x10000 written to biBitCount
      // becomes 0 and 0xFFFFFFFF becomes 0xFFFF.
      std::memcpy(dib.data() + field.offset, &value, field.size);
      break;
    }
    case 1:
      // The new length runs from 0 to one below the old, so an empty block is among the cases.
      dib.resize(random() % dib.size());
      break;
    case 2:
      // The mask is 1 to 255 and never 0, so the byte really changes.
      dib[random() % dib.size()] ^= char(1 + random() % 255);
      break;
    default: {
      const HeaderField field = kFields[random() % std::size(kFields)];
      const uint32_t value = Lie(random, uint32_t(dib.size()));
      std::memcpy(dib.data() + field.offset, &value, field.size);
      // Fewer than half of the bytes go, possibly none, so much of the block stays behind the lie.
      // The field is written before the cut, and a lie equal to the block length means the uncut
      // length.
      dib.resize(dib.size() - random() % (dib.size() / 2));
      break;
    }
  }
  return dib;
}

TEST(ImageCorruptionTest, EveryDibGivesABitmapOrNoneWithoutStrayReads) {
  ASSERT_EQ(RuntimeInit(), 0);
  const std::vector<std::string> bases = BaseDibs();
  const UINT flagSets[] = {0, LR_CREATEDIBSECTION, LR_MONOCHROME, LR_LOADTRANSPARENT | LR_LOADMAP3DCOLORS,
                           LR_LOADMAP3DCOLORS | LR_CREATEDIBSECTION, LR_DEFAULTSIZE};
  std::mt19937_64 random(kSeed);
  int made = 0, refused = 0;
  for (int i = 0; i < kDibCases; ++i) {
    const std::string dib = MakeCase(random, bases);
    GuardedBytes guarded(reinterpret_cast<const uint8_t*>(dib.data()), dib.size());
    const UINT flags = flagSets[random() % std::size(flagSets)];
    HBITMAP bitmap = CreateBitmapFromDib(guarded.data(), uint32_t(guarded.size()), 0, 0, flags);
    if (!bitmap) {
      ++refused;
      continue;
    }
    ++made;
    BITMAP facts{};
    // A handle alone is not enough: GDI must still recognise it as a bitmap. Having no palette is
    // accepted, but one that is made must be deleted here.
    EXPECT_NE(GetObjectW(bitmap, sizeof facts, &facts), 0) << "case " << i;
    if (HPALETTE palette = CreatePaletteFromBitmap(bitmap)) DeleteObject(palette);
    DeleteObject(bitmap);
  }
  std::printf("seed 0x%llX, %d DIBs: %d bitmaps, %d refused\n", (unsigned long long)kSeed, kDibCases, made, refused);
  // Both outcomes must exceed 300 of the 3000 cases, otherwise the run would have exercised mostly
  // one path.
  EXPECT_GT(made, kDibCases / 10);
  EXPECT_GT(refused, kDibCases / 10);
  RuntimeShutdown();
}

// The edges the checks are there for, each one case.
TEST(ImageCorruptionTest, MalformedDibsAreRefused) {
  ASSERT_EQ(RuntimeInit(), 0);
  const std::string good = test::Dib24(16, 16, [](int, int) { return RGB(1, 2, 3); });
  // Each lie goes into a fresh copy of the intact DIB, so a case differs from it in one field
  // only.
  auto with = [&good](uint32_t offset, uint32_t value, size_t bytes = 4) {
    std::string dib = good;
    std::memcpy(dib.data() + offset, &value, bytes);
    return dib;
  };
  // The header still promises every row, and the last one lacks a single byte.
  std::string truncated = good.substr(0, good.size() - 1);
  std::string os2(12, '\0');  // a 12-byte header of the old format, padded to a plausible size
  os2[0] = 12;
  os2.resize(200);
  std::string bitfields = with(16, BI_BITFIELDS);  // a 24-bit DIB cannot have masks
  // Several values sit just past a limit, such as width 65536 and 257 colours. 200 colours are
  // within the 256 allowed, but their 800 bytes do not fit between the header and the end of this
  // 16 by 16 block.
  const struct {
    const char* what;
    std::string dib;
  } cases[] = {
      {"shorter than 44 bytes", good.substr(0, 43)},
      {"12-byte header", os2},
      {"header size 64", with(0, 64)},
      {"width 0", with(4, 0)},
      {"width above 65535", with(4, 65536)},
      {"height 0", with(8, 0)},
      {"height below -65535", with(8, uint32_t(-65536))},
      {"bit count 7", with(14, 7, 2)},
      {"more than 256 colours", with(32, 257)},
      {"colour table past the block", with(32, 200)},
      {"biSizeImage past the block", with(20, uint32_t(good.size()))},
      {"rows past the block", truncated},
      {"JPEG compression", with(16, BI_JPEG)},
      {"masks on 24 bits", bitfields},
  };
  for (const auto& c : cases) {
    GuardedBytes guarded(reinterpret_cast<const uint8_t*>(c.dib.data()), c.dib.size());
    HBITMAP bitmap = CreateBitmapFromDib(guarded.data(), uint32_t(guarded.size()), 0, 0, LR_CREATEDIBSECTION);
    EXPECT_EQ(bitmap, nullptr) << c.what;
    if (bitmap) DeleteObject(bitmap);
  }
  // The intact DIB goes through the same call with the same flags, which shows that the refusals
  // above come from the damage.
  GuardedBytes intact(reinterpret_cast<const uint8_t*>(good.data()), good.size());
  HBITMAP bitmap = CreateBitmapFromDib(intact.data(), uint32_t(intact.size()), 0, 0, LR_CREATEDIBSECTION);
  EXPECT_NE(bitmap, nullptr);
  DeleteObject(bitmap);
  EXPECT_EQ(CreateBitmapFromDib(nullptr, 100, 0, 0, 0), nullptr);
  RuntimeShutdown();
}

// Lying bitmap entries inside a container: the lookup and the bitmap both
// refuse, and the state image list is simply not made.
TEST(ImageCorruptionTest, ContainerBitmapsThatLieGiveNoImage) {
  ASSERT_EQ(RuntimeInit(), 0);
  // The strip is ten cells of 16 by 16, the first magenta and the others black, hence the count of
  // 10 below.
  std::string strip = test::Dib24(160, 16, [](int x, int) { return x < 16 ? RGB(255, 0, 255) : RGB(0, 0, 0); });
  std::string lying = strip;
  const uint32_t huge = 4000;
  std::memcpy(lying.data() + 8, &huge, 4);  // height 4000 in a block for 16 rows
  const std::vector<uint8_t> container = test::WrittenContainer({
      {2, 2, 0, strip},
      {2, 3, 0, lying},
      {2, 4, 0, strip.substr(0, 60)},
  });
  GuardedBytes guarded(container);
  HIMAGELIST list = CreateStateImageList(guarded.data(), 0x0409 | kLanguageFallbacks, 24, 100);
  ASSERT_NE(list, nullptr) << "bitmap 2 is intact";
  EXPECT_EQ(ImageList_GetImageCount(list), 10);
  ImageList_Destroy(list);
  EXPECT_EQ(CreateStateImageList(guarded.data(), 0x0409 | kLanguageFallbacks, 24, 150), nullptr);
  EXPECT_EQ(CreateStateImageList(guarded.data(), 0x0409 | kLanguageFallbacks, 24, 200), nullptr);
  EXPECT_EQ(CreateStateImageList(guarded.data(), 0x0409 | kLanguageFallbacks, 24, 300), nullptr) << "missing";
  // Bitmap 2 is intact, so here the refusal is due to LR_LOADFROMFILE.
  EXPECT_EQ(LoadContainerBitmap(guarded.data(), 2, 0x0409 | kLanguageFallbacks, 0, 0, LR_LOADFROMFILE), nullptr);
  RuntimeShutdown();
}

TEST(ImageCorruptionTest, BrokenRichTextLeavesAWorkingViewer) {
  ASSERT_EQ(RuntimeInit(), 0);
  ASSERT_TRUE(RegisterRichTextClass(GetModuleHandleW(nullptr)));
  HWND viewer = CreateWindowExW(0, kRichTextClass, L"", WS_POPUP | ES_MULTILINE | ES_READONLY, 0, 0, 200, 100,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(viewer, nullptr);
  PrepareRichTextViewer(viewer);
  const std::string bases[] = {
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}\\f0\\cf1 Licence {\\b text}\\par}",
      "{\\urtf1 {\\pict\\wmetafile8 0102030405}\\bin5 abcde}",
      "plain text\r\nsecond line",
  };
  // One viewer takes all the broken texts in turn, so state left behind by one case meets the
  // next.
  std::mt19937_64 random(kSeed + 7);
  for (int i = 0; i < kTextCases; ++i) {
    std::string text = bases[random() % std::size(bases)];
    const int edits = 1 + int(random() % 6);
    for (int e = 0; e < edits; ++e) {
      // These bytes open and close groups, start control words, end strings early or alter a
      // number: \bin5 turned into \bin9 announces more bytes than follow it.
      const char noise[] = {'{', '}', '\\', '\0', '\xFF', 'b', '9'};
      if (random() % 2)
        text[random() % text.size()] = noise[random() % std::size(noise)];
      else
        text.resize(1 + random() % text.size());
    }
    GuardedBytes guarded(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    StreamRichText(viewer, guarded.data(), uint32_t(guarded.size()));
    ASSERT_TRUE(IsWindow(viewer)) << "case " << i;
    // No streamed text may turn the viewer into an editable control.
    ASSERT_NE(GetWindowLongW(viewer, GWL_STYLE) & ES_READONLY, 0) << "case " << i;
  }
  // After all that the viewer still takes a good text.
  const std::string good = "{\\rtf1 Still fine}";
  StreamRichText(viewer, reinterpret_cast<const uint8_t*>(good.data()), uint32_t(good.size()));
  wchar_t shown[32] = {};
  GetWindowTextW(viewer, shown, 32);
  // Only the first ten characters are compared, so a paragraph end added after them does not
  // matter, while leftovers of an earlier text in front would fail.
  EXPECT_EQ(std::wstring(shown).substr(0, 10), L"Still fine");
  // The window goes first, because a window class cannot be unregistered while a window of it
  // exists.
  DestroyWindow(viewer);
  UnregisterRichTextClass(GetModuleHandleW(nullptr));
  RuntimeShutdown();
}

}  // namespace
}  // namespace vel
