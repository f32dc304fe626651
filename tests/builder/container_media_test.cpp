// The bitmaps and rich texts a project gives travel in the package's resource
// container as the setup reads them (a BMP file as its packed DIB, a text as
// it is); every package carries the option-state images the project does not
// replace; a file that is no usable BMP stops the build and is named.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "builder/package_builder.h"
#include "builder/package_reader.h"
#include "builder/state_images.h"
#include "builder_test_support.h"
#include "containers/resource_container.h"
#include "runtime/runtime_context.h"
#include "tests/support/child_process.h"
#include "tests/ui/image_test_support.h"
#include "ui/container_images.h"
#include "ui/dib_bitmap.h"

namespace vel::builder {
namespace {

using testing::ScratchFolder;

// Ends inside the [[components.files]] table, so extra text must open a table of its own. German
// is among the languages because one test gives a rich text for de-DE.
const std::string kProject =
    "[product]\nname = \"Media\"\nversion = \"1.0\"\npublisher = \"Example\"\n"
    "product_code = \"{11111111-2222-3333-4444-555555555566}\"\ndefault_folder = \"<ProgramFilesFolder>\\\\M\"\n"
    "languages = [1033, 1031]\n[[components]]\nname = \"Core\"\nfolder = \"<INSTALLDIR>\"\n"
    "[[components.files]]\nsource = \"p/**\"\n";

// A BMP file: the file header, then the DIB, with a gap of two bytes before
// the pixels (BMP writers may pad; the packed DIB has none).
std::string BmpFile(const std::string& dib) {
  // The offset is 14 + 40 + 2 = 56: file header, info header and gap. The gap can follow the info
  // header directly because a 24-bit DIB has no colour table.
  const uint32_t pixelsAt = 14 + sizeof(BITMAPINFOHEADER) + 2;
  std::string file = "BM";
  // A 5 x 3 picture has rows of 15 bytes padded to 16, so its DIB is 40 + 48 = 88 bytes and the
  // file 104.
  const uint32_t size = uint32_t(14 + dib.size() + 2);
  file.append(reinterpret_cast<const char*>(&size), 4);
  file.append(4, '\0');
  file.append(reinterpret_cast<const char*>(&pixelsAt), 4);
  file += dib.substr(0, sizeof(BITMAPINFOHEADER));
  // A reader that ignores the offset in the file header would take these two bytes for pixels and
  // shift the whole picture.
  file += "xx";
  file += dib.substr(sizeof(BITMAPINFOHEADER));
  return file;
}

// A one-image icon file: 16 x 16 pixels of 32 bits, all blue.
std::string IconFile() {
  // Header, pixels and mask: 40 + 1024 + 64 = 1128 bytes. The mask has one bit per pixel, and its
  // rows of two bytes are padded to four, which makes 64 for 16 rows.
  std::string image(40 + 16 * 16 * 4 + 16 * 4, '\0');
  // The height is 32 for a 16-pixel icon, since the DIB of an icon counts the colour rows and the
  // mask rows together.
  BITMAPINFOHEADER h{40, 16, 32, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::memcpy(image.data(), &h, sizeof h);
  // Pixels are stored as blue, green, red, alpha; setting bytes 0 and 3 gives opaque blue.
  for (int i = 0; i < 256; ++i) image[40 + i * 4] = char(0xFF), image[40 + i * 4 + 3] = char(0xFF);
  // The length is passed because the text starts with a zero byte and would otherwise end up
  // empty.
  std::string file("\0\0\1\0\1\0", 6);
  // The image starts at 22, behind the 6-byte directory header and this 16-byte entry. The four
  // size bytes at offset 8 stay zero here and are filled in below.
  const uint8_t entry[16] = {16, 16, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 22, 0, 0, 0};
  file.append(reinterpret_cast<const char*>(entry), 16);
  const uint32_t size = uint32_t(image.size());
  std::memcpy(file.data() + 6 + 8, &size, 4);
  return file + image;
}

// Build both makes the package and reads it back into contents_, and Entry looks things up there.
// Entry is therefore of use only after a Build that returned 0.
class ContainerMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RuntimeInit(), 0);
    dir_.Write(L"p\\a.txt", "a");
  }
  void TearDown() override { RuntimeShutdown(); }
  DWORD Build(const std::string& extra, std::wstring& message) {
    dir_.Write(L"project.toml", kProject + extra);
    BuildOptions options;
    options.projectPath = dir_ / L"project.toml";
    options.outputPath = dir_ / L"out\\Setup.exe";
    options.runtimePath = testing::SelfPath();
    BuildReport report;
    DWORD error = BuildPackage(options, report, message);
    // One return value covers both steps, so a package that was written but cannot be read back
    // fails the test too, with the reader's message.
    if (!error) error = ReadPackage(options.outputPath, {}, contents_, message);
    return error;
  }
  std::string Entry(uint16_t type, uint16_t id, uint32_t language) {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    // A lookup that fails gives a text no resource here has, so a comparison reports the missing
    // entry instead of reading through a null pointer.
    if (FindResourceData(contents_.container.get(), type, id, language, &data, &size)) return "<missing>";
    return std::string(reinterpret_cast<const char*>(data), size);
  }
  ScratchFolder dir_;
  PackageContents contents_;
};

TEST_F(ContainerMedia, BitmapsAndRichTextsArriveAsTheSetupReadsThem) {
  // Red depends on the column and green on the row, so a flipped, shifted or cut picture cannot
  // equal the original bytes.
  const std::string dib = test::Dib24(5, 3, [](int x, int y) { return RGB(x * 40, y * 60, 7); });
  dir_.Write(L"art\\top.bmp", BmpFile(dib));
  dir_.Write(L"art\\state.bmp", BmpFile(test::Dib24(20, 2, [](int, int) { return RGB(1, 1, 1); })));
  dir_.Write(L"licence-en.rtf", "{\\rtf1 Licence}");
  dir_.Write(L"licence-de.rtf", "{\\rtf1 Lizenz}");
  std::wstring message;
  ASSERT_EQ(Build("[[bitmaps]]\nid = 64\nfile = \"art/top.bmp\"\n"
                  "[[bitmaps]]\nid = 2\nfile = \"art/state.bmp\"\n"
                  "[[rich_texts]]\nid = 64\nfile = \"licence-en.rtf\"\n"
                  "[[rich_texts]]\nid = 64\nfile = \"licence-de.rtf\"\nlanguage = \"de-DE\"\n",
                  message),
            0u)
      << WideToUtf8(message);
  EXPECT_EQ(Entry(kResourceBitmap, 64, 1033 | kLanguageFallbacks), dib) << "the packed DIB, the gap left out";
  EXPECT_EQ(Entry(kResourceRtf, 64, 1033 | kLanguageFallbacks), "{\\rtf1 Licence}");
  // 2055 is Swiss German, while the text was given for de-DE (1031). The lookup has to fall back
  // to the other variety of the same language, not to the English text.
  EXPECT_EQ(Entry(kResourceRtf, 64, 2055 | kLanguageFallbacks), "{\\rtf1 Lizenz}");
  // The project's bitmap 2 replaces the builder's; 1 and 3 to 6 are the builder's.
  EXPECT_EQ(Entry(kResourceBitmap, 2, kLanguageFallbacks).size(), sizeof(BITMAPINFOHEADER) + 20 * 3 * 2);
  // The lambda only turns the builder's byte vector into a string, the form Entry returns.
  EXPECT_EQ(Entry(kResourceBitmap, 3, kLanguageFallbacks), [] {
    const std::vector<uint8_t> own = StateImageDib(3);
    return std::string(own.begin(), own.end());
  }());
}

TEST_F(ContainerMedia, EveryPackageCarriesStateImagesOfEverySize) {
  std::wstring message;
  ASSERT_EQ(Build("", message), 0u) << WideToUtf8(message);
  // Colour depth, scale in percent and the expected edge length. Sixteen pixels at 175 % would be
  // 28, and the 24-pixel images are expected, the next smaller size. At 250 % the result is
  // exactly 40.
  const struct {
    uint32_t colorBits, scale;
    int size;
  } displays[] = {{8, 100, 16}, {24, 99, 16}, {24, 175, 24}, {32, 200, 32}, {24, 250, 40}, {24, 300, 48}};
  for (const auto& d : displays) {
    HIMAGELIST list =
        CreateStateImageList(contents_.container.get(), 1033 | kLanguageFallbacks, d.colorBits, d.scale);
    ASSERT_NE(list, nullptr) << d.colorBits << " bits, " << d.scale << " %";
    EXPECT_EQ(ImageList_GetImageCount(list), 10);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(list, &cx, &cy);
    EXPECT_EQ(cx, d.size);
    EXPECT_EQ(cy, d.size);
    // One row of the table has this size, so the picture is written once per run.
    if (d.size == 24) {
      // The ten images on a window-coloured strip, for people to look at.
      test::Surface strip(10 * (d.size + 4), d.size + 8);
      RECT all{0, 0, 10 * (d.size + 4), d.size + 8};
      FillRect(strip.dc(), &all, GetSysColorBrush(COLOR_WINDOW));
      // Each image has a cell of 28 pixels: they start at 2, 30, 58 and so on, and the last ends
      // at 278 in a strip 280 wide.
      for (int i = 0; i < 10; ++i) ImageList_Draw(list, i, strip.dc(), 2 + i * (d.size + 4), 4, ILD_TRANSPARENT);
      EXPECT_EQ(strip.Pixel(1, 1), GetSysColor(COLOR_WINDOW)) << "magenta is transparent";
      EXPECT_TRUE(strip.SaveBmp(vel::test::HostPathToWindows(VEL_TEST_OUTPUT_DIR) + L"\\state_images_24.bmp"));
    }
    // The list belongs to the caller, so each round frees its own.
    ImageList_Destroy(list);
  }
}

TEST_F(ContainerMedia, IconsBecomeGroupIconsOfTheSetupProgram) {
  dir_.Write(L"art\\a.ico", IconFile());
  std::wstring message;
  ASSERT_EQ(Build("[[icons]]\nid = 64\nfile = \"art/a.ico\"\n[[icons]]\nid = 65\nfile = \"art/a.ico\"\n", message), 0u)
      << WideToUtf8(message);
  // Loaded as data, the program is only mapped for its resources and none of its code runs.
  HMODULE setup = LoadLibraryExW((dir_ / L"out\\Setup.exe").c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(setup, nullptr);
  // Both ids come from the same icon file, so the builder must give each one a group of its own.
  for (uint16_t id : {uint16_t(64), uint16_t(65)}) {
    HICON icon = static_cast<HICON>(LoadImageW(setup, MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, 0));
    EXPECT_NE(icon, nullptr) << id;
    // LoadImageW was called without LR_SHARED, so the icon has to be destroyed here.
    if (icon) DestroyIcon(icon);
  }
  FreeLibrary(setup);
}

TEST_F(ContainerMedia, UnusableFilesStopTheBuild) {
  std::string lying = test::Dib24(8, 8, [](int, int) { return RGB(0, 0, 0); });
  const int32_t tall = 5000;
  // Offset 8 is the height in the info header. The picture really has 8 rows of 24 bytes, 192 in
  // all, but now claims 5000 rows, which would need 120000.
  std::memcpy(lying.data() + 8, &tall, 4);
  dir_.Write(L"lying.bmp", BmpFile(lying));
  dir_.Write(L"text.bmp", "not a bitmap at all, but long enough to have a header of sorts");
  const struct {
    std::string extra;
    std::string named;
  } cases[] = {
      {"[[bitmaps]]\nid = 64\nfile = \"lying.bmp\"\n", "lying.bmp: not a BMP file"},
      {"[[bitmaps]]\nid = 64\nfile = \"text.bmp\"\n", "text.bmp: not a BMP file"},
      {"[[bitmaps]]\nid = 64\nfile = \"missing.bmp\"\n", "missing.bmp: cannot be read"},
      {"[[rich_texts]]\nid = 0\nfile = \"x.rtf\"\n", "must be from 1 to 65535"},
      {"[[rich_texts]]\nid = 5\nfile = \"a.rtf\"\n[[rich_texts]]\nid = 5\nfile = \"b.rtf\"\n", "given twice"},
      {"[[bitmaps]]\nid = 5\nfile = \"a.bmp\"\nsize = 3\n", "unknown key 'size'"},
      {"[[icons]]\nid = 1\nfile = \"a.ico\"\n", "must be from 2 to 65535"},
      {"[[icons]]\nid = 9\nfile = \"a.ico\"\nlanguage = 1031\n", "unknown key 'language'"},
      {"[[icons]]\nid = 9\nfile = \"text.bmp\"\n", "icon 'text.bmp'"},
  };
  // Several cases name files that were never written, such as x.rtf or a.ico. Their expected
  // messages speak of ids and keys, so those checks must come before the files are opened.
  for (const auto& c : cases) {
    std::wstring message;
    EXPECT_NE(Build(c.extra, message), 0u) << c.extra;
    EXPECT_NE(WideToUtf8(message).find(c.named), std::string::npos) << WideToUtf8(message);
  }
}

}  // namespace
}  // namespace vel::builder
