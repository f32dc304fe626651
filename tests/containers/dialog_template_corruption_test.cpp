// Dialog templates that lie: every built-in template truncated at every
// offset, random byte flips, item counts that do not match the items, strings
// without their terminator, creation data past the block. The check reads no
// byte outside the block (each block ends at an inaccessible page), and a
// refused template reaches no dialog manager: the dialog functions give the
// result and trace of a missing template.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "builder/builtin_dialogs.h"
#include "containers/dialog_template_layout.h"
#include "containers/resource_container.h"
#include "containers/resource_localized.h"
#include "containers/resource_strings.h"
#include "containers/resource_writer.h"
#include "runtime/runtime_context.h"
#include "tests/containers/resource_test_support.h"
#include "tests/runtime/log_capture.h"
#include "ui/dialog_template.h"
#include "ui/ui_host.h"

namespace vel {
namespace {

using test::GuardedBytes;
using Bytes = std::vector<uint8_t>;

constexpr uint64_t kSeed = 0xD1A1062026;
constexpr int kFlipCases = 4000;
constexpr int kDialogFlipCases = 200;
constexpr uint16_t kCorruptId = 9;
constexpr DWORD kRefused = ERROR_RESOURCE_DATA_NOT_FOUND;

bool Check(const Bytes& bytes) {
  GuardedBytes guarded(bytes.data(), bytes.size());
  return CheckDialogTemplate(guarded.data(), uint32_t(guarded.size()));
}

uint16_t Count(const Bytes& t) {
  uint16_t count;
  std::memcpy(&count, t.data() + 16, 2);
  return count;
}
Bytes WithCount(Bytes t, uint16_t count) {
  std::memcpy(t.data() + 16, &count, 2);
  return t;
}

INT_PTR CALLBACK EndAtOnce(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

class DialogTemplateCorruptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RuntimeInit(), 0);
    log_ = std::make_unique<testing::LogCapture>(L"dialog_templates");
    ResetUiHost();
    ResourceContainerWriter writer;
    ASSERT_EQ(builder::AddBuiltinDialogs(writer), 0u);
    ASSERT_EQ(writer.Build(&builtins_), 0u);
    for (LANGID language : {LANGID(0x0409), LANGID(0x0407)}) {
      SetRunResources(builtins_.data(), language);
      for (uint16_t id = 1; id <= 5; ++id) {
        uint32_t size = 0;
        HMODULE module = nullptr;
        const uint8_t* data = LoadLocalizedData(kResourceDialog, id, &size, &module);
        ASSERT_NE(data, nullptr) << id;
        templates_.emplace_back(data, data + size);
      }
    }
    SetRunResources(nullptr, 0);
  }
  void TearDown() override {
    SetRunResources(nullptr, 0);
    ResetUiHost();
    log_.reset();
    RuntimeShutdown();
  }
  // Installs a container whose dialog kCorruptId is the template.
  void UseTemplate(const Bytes& bytes) {
    ResourceContainerWriter writer;
    ASSERT_EQ(writer.Add(kResourceDialog, kCorruptId, 0, bytes.data(), bytes.size()), 0u);
    ASSERT_EQ(writer.Build(&container_), 0u);
    SetRunResources(container_.data(), 0x0409);
  }
  // Both dialog functions refuse the installed template as a missing one.
  void ExpectRefusedByDialogs(const std::string& what) {
    const size_t modeless = log_->Lines(0x70034).size(), modal = log_->Lines(0x70035).size();
    EXPECT_EQ(CreateModelessFromResource(kCorruptId, EndAtOnce, 0, nullptr, 0), nullptr) << what;
    EXPECT_EQ(RunModalFromResource(kCorruptId, EndAtOnce, 0, nullptr, 0), -1) << what;
    const auto modelessLines = log_->Lines(0x70034), modalLines = log_->Lines(0x70035);
    ASSERT_EQ(modelessLines.size(), modeless + 1) << what;
    ASSERT_EQ(modalLines.size(), modal + 1) << what;
    EXPECT_TRUE(modelessLines.back().ends_with("|" + std::to_string(kRefused))) << what << ": " << modelessLines.back();
    EXPECT_TRUE(modalLines.back().ends_with("|" + std::to_string(kRefused))) << what << ": " << modalLines.back();
  }

  std::unique_ptr<testing::LogCapture> log_;
  Bytes builtins_, container_;
  std::vector<Bytes> templates_;
};

TEST_F(DialogTemplateCorruptionTest, EveryTruncationOfEveryBuiltinTemplateIsRefused) {
  for (size_t t = 0; t < templates_.size(); ++t) {
    const Bytes& whole = templates_[t];
    EXPECT_TRUE(Check(whole)) << "template " << t;
    for (size_t size = 0; size < whole.size(); ++size)
      EXPECT_FALSE(Check(Bytes(whole.begin(), whole.begin() + size))) << "template " << t << " cut at " << size;
  }
}

// The dialog functions themselves, for every cut of the folder browser (the
// template with a named class and the most items).
TEST_F(DialogTemplateCorruptionTest, TruncatedTemplatesReachNoDialogManager) {
  const Bytes& whole = templates_[3];
  for (size_t size = 1; size < whole.size(); ++size) {
    UseTemplate(Bytes(whole.begin(), whole.begin() + size));
    ExpectRefusedByDialogs("cut at " + std::to_string(size));
  }
  UseTemplate(whole);
  HWND dialog = CreateModelessFromResource(kCorruptId, EndAtOnce, 0, nullptr, 0);
  EXPECT_NE(dialog, nullptr) << "the whole template still makes its dialog";
  if (dialog) DestroyWindow(dialog);
}

TEST_F(DialogTemplateCorruptionTest, LyingShapesAreRefused) {
  const Bytes& good = templates_[3];
  const uint16_t count = Count(good);
  Bytes version2 = good;
  version2[0] = 2;
  Bytes openTitle(good.begin(), good.begin() + 30);  // header, no menu, no class, then "AB" without its NUL
  openTitle.insert(openTitle.end(), {'A', 0, 'B', 0});
  Bytes lastItemData = good;  // the last item's creation-data size reaches past the block
  lastItemData[lastItemData.size() - 2] = 4;
  Bytes trailing = good;
  trailing.insert(trailing.end(), 40, 0);
  Bytes menuOrdinalCut(good.begin(), good.begin() + 26);
  menuOrdinalCut.push_back(0xFF);
  menuOrdinalCut.push_back(0xFF);
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"one item more than there are", WithCount(good, count + 1)},
      {"one item fewer than there are", WithCount(good, count - 1)},
      {"no items counted", WithCount(good, 0)},
      {"65535 items counted", WithCount(good, 0xFFFF)},
      {"version 2 beside the extended signature", version2},
      {"an unterminated title", openTitle},
      {"creation data past the block", lastItemData},
      {"bytes after the last item", trailing},
      {"a menu ordinal without its number", menuOrdinalCut},
      {"four bytes", Bytes{1, 0, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Check(c.bytes)) << c.what;
    UseTemplate(c.bytes);
    ExpectRefusedByDialogs(c.what);
  }
  EXPECT_FALSE(Check(Bytes{}));
  EXPECT_FALSE(CheckDialogTemplate(nullptr, 100));
}

// A plain DLGTEMPLATE with a font, one item and creation data is taken; its
// cuts are not.
TEST_F(DialogTemplateCorruptionTest, PlainTemplatesAreCheckedToo) {
  auto words = [](Bytes& out, std::initializer_list<uint16_t> values) {
    for (uint16_t v : values) out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)});
  };
  Bytes plain;
  const uint32_t style = WS_POPUP | WS_CAPTION | DS_SETFONT;
  words(plain, {uint16_t(style), uint16_t(style >> 16), 0, 0, 1, 0, 0, 100, 40});
  words(plain, {0, 0, 'T', 0, 8, 'A', 'r', 'i', 'a', 'l', 0});
  while (plain.size() % 4) plain.push_back(0);
  const uint32_t itemStyle = WS_CHILD | WS_VISIBLE;
  words(plain, {uint16_t(itemStyle), uint16_t(itemStyle >> 16), 0, 0, 5, 5, 50, 10, 1, 0xFFFF, 0x0082, 'x', 0});
  words(plain, {2, 0xABCD});  // two bytes of creation data
  EXPECT_TRUE(Check(plain));
  for (size_t size = 0; size < plain.size(); ++size)
    EXPECT_FALSE(Check(Bytes(plain.begin(), plain.begin() + size))) << "cut at " << size;
  Bytes twoItems = plain;
  twoItems[8] = 2;
  EXPECT_FALSE(Check(twoItems));
  UseTemplate(twoItems);
  ExpectRefusedByDialogs("a plain template counting two items for one");
}

// Random flips: the check never reads outside the block, and whatever passes
// it is a template the dialog manager can be given.
TEST_F(DialogTemplateCorruptionTest, RandomFlipsAreCheckedWithoutStrayReads) {
  std::mt19937_64 random(kSeed);
  auto flipped = [&] {
    Bytes bytes = templates_[random() % templates_.size()];
    for (int flips = 1 + int(random() % 4); flips > 0; --flips) bytes[random() % bytes.size()] ^= uint8_t(1 + random() % 255);
    if (random() % 4 == 0) bytes.resize(random() % bytes.size());
    return bytes;
  };
  int passed = 0, refused = 0;
  for (int i = 0; i < kFlipCases; ++i) Check(flipped()) ? ++passed : ++refused;
  std::printf("seed 0x%llX, %d flipped templates: %d pass, %d refused\n", (unsigned long long)kSeed, kFlipCases,
              passed, refused);
  EXPECT_GT(refused, kFlipCases / 10);
  for (int i = 0; i < kDialogFlipCases; ++i) {
    const Bytes bytes = flipped();
    UseTemplate(bytes);
    const bool valid = Check(bytes);
    HWND dialog = CreateModelessFromResource(kCorruptId, EndAtOnce, 0, nullptr, 0);
    if (!valid) EXPECT_EQ(dialog, nullptr) << "case " << i;
    if (dialog) DestroyWindow(dialog);
  }
}

}  // namespace
}  // namespace vel
