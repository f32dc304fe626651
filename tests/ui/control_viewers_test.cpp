// The controls of the engine's own window classes on a real page: the
// rich-text viewer shows its text resource once the page is ready, a banner
// binds only while its class is registered, and a group box has no
// behaviour of its own.
#include <gtest/gtest.h>

#include "tests/ui/control_types_support.h"
#include "ui/banner_window.h"
#include "ui/rich_text_viewer.h"
#include "ui/rich_text_window.h"
#include "ui/window_classes.h"

namespace vel::testing {
namespace {

// A page with two rich-text viewers, a banner and a group box is built, opened and read back.
// RegisterClasses() has to run before Open(), which creates the items from their window classes.
// The test then compares the texts the viewers show and checks that the banner and group box
// records hold the windows of their items.
constexpr int kViewerIds[] = {500, 501};
constexpr int kBannerId = 502;
constexpr int kGroupId = 503;

class ControlViewersTest : public ControlPageTest {
 protected:
  static Entry Text(uint16_t id, const char* text) {
    return {kResourceRtf, id, std::vector<uint8_t>(text, text + strlen(text))};
  }
  void RegisterClasses() {
    WNDCLASSEXW main{sizeof(main)};
    main.lpfnWndProc = DefWindowProcW;
    main.hInstance = GetModuleHandleW(nullptr);
    main.lpszClassName = L"ControlViewersMain";
    // A failed assertion leaves only this function; registered_ then stays false and TearDown()
    // skips the unregistering.
    ASSERT_TRUE(RegisterWindowClasses(main));
    registered_ = true;
  }
  // The base destroys the page first: a window class cannot be unregistered while a window of it
  // exists.
  void TearDown() override {
    ControlPageTest::TearDown();
    if (registered_) UnregisterWindowClasses();
  }
  // The viewers get their text in two ways: the first from its template text "#64", the second,
  // whose text is empty, from the resource id 65 in its record.
  void Build() {
    UsePage({Classed(kViewerIds[0], kRichTextClass, ES_MULTILINE | ES_READONLY | WS_VSCROLL, 10, 200, 40, L"#64"),
             Classed(kViewerIds[1], kRichTextClass, ES_MULTILINE | ES_READONLY, 60, 200, 40, L""),
             Classed(kBannerId, kBannerClass, 0, 110, 50, 20), Item(kGroupId, builder::kClassButton, BS_GROUPBOX, L"Box", 140)},
            {}, {Text(64, "{\\rtf1 Licence terms}"), Text(65, "Plain notes")});
    Control(*page_, rec::c016::kTag, kViewerIds[0]);
    Set(*Control(*page_, rec::c016::kTag, kViewerIds[1]), rec::c016::TextResourceId, 65u);
    banner_ = Control(*page_, rec::c011::kTag, kBannerId);
    group_ = Control(*page_, rec::c013::kTag, kGroupId);
  }
  std::wstring ViewerText(int id) {
    const int length = GetWindowTextLengthW(ItemWindow(id));
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    // The buffer has room for the terminating zero; resizing to the returned count drops it again.
    text.resize(static_cast<size_t>(GetWindowTextW(ItemWindow(id), text.data(), length + 1)));
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n')) text.pop_back();
    return text;
  }
  bool registered_ = false;
  Record* banner_ = nullptr;
  Record* group_ = nullptr;
};

TEST_F(ControlViewersTest, RichTextShowsTheResourceOfItsTextOrOfItsRecord) {
  RegisterClasses();
  Build();
  Open();
  EXPECT_EQ(ViewerText(kViewerIds[0]), L"Licence terms") << "\"#64\" names rich text resource 64";
  EXPECT_EQ(ViewerText(kViewerIds[1]), L"Plain notes") << "no \"#\": the record's id, streamed as plain text";
  EXPECT_EQ(SendMessageW(ItemWindow(kViewerIds[0]), EM_GETEVENTMASK, 0, 0) & ENM_LINK, ENM_LINK);
  EXPECT_TRUE(GetWindowLongPtrW(ItemWindow(kViewerIds[0]), GWL_STYLE) & ES_READONLY);
  EXPECT_EQ(RecordWindow(*banner_), ItemWindow(kBannerId));
  EXPECT_EQ(RecordWindow(*group_), ItemWindow(kGroupId));
}

}  // namespace
}  // namespace vel::testing
