// The standard wizard pages as the builder writes them for a project with
// [wizard], opened by the dialog engine in English and German: every control
// record names an item of its page's template and is attached to it, the
// texts with references come expanded, and the page procedure's close
// request ends each page.
#include <gtest/gtest.h>

#include <string>

#include "builder/builtin_dialogs.h"
#include "builder/database_builder.h"
#include "builder/project_parser.h"
#include "builder/record_ids.h"
#include "builder/standard_pages.h"
#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "engine/record_index.h"
#include "tests/ui/page_test_support.h"
#include "ui/window_actions.h"
#include "ui/window_classes.h"

namespace vel::testing {
namespace {

constexpr char kProject[] = R"([product]
name = "Pages Demo"
version = "3.2"
publisher = "Example Software Ltd"
product_code = "{2A3B4C5D-6E7F-4A8B-9C0D-1E2F3A4B5C6D}"
default_folder = "<ProgramFilesFolder>\\Pages Demo"
languages = [1033, 1031]

[wizard]
licence = "licence.txt"
information = "readme.txt"
web_site = "https://example.com/pages"
email = "help@example.com"
run_application = "<INSTALLDIR>\\demo.exe"
)";

class StandardPagesTest : public PageTest, public ::testing::WithParamInterface<LANGID> {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    WNDCLASSEXW main{sizeof(main)};
    main.lpfnWndProc = DefWindowProcW;
    main.hInstance = GetModuleHandleW(nullptr);
    main.lpszClassName = L"StandardPagesMain";
    ASSERT_TRUE(RegisterWindowClasses(main));
    builder::Project project;
    std::wstring message;
    ASSERT_EQ(builder::ParseProjectText(kProject, L"p.toml", L".\\", project, message), 0u) << message;
    builder::RegisterRecordTypes();
    ASSERT_EQ(builder::BuildDatabase(project, {}, builder::FileSource::OwnArchive, build_, message), 0u) << message;
    // As the setup does once it has read the database: its lists and the symbol index.
    ASSERT_EQ(IndexDatabase(*build_.database), 0u);
    database_ = build_.database.get();
    ResourceContainerWriter writer;
    ASSERT_EQ(builder::AddBuiltinDialogs(writer), 0u);
    ASSERT_EQ(builder::AddStandardPageTemplates(project, writer), 0u);
    ASSERT_EQ(writer.Build(&container_), 0u);
    SetRunResources(container_.data(), GetParam());
  }
  void TearDown() override {
    UnregisterWindowClasses();
    database_ = nullptr;
    build_.database.reset();
    PageTest::TearDown();
  }
  SetupDatabase& built() { return *build_.database; }
  builder::DatabaseBuild build_;
};

TEST_P(StandardPagesTest, EveryPageOpensWithItsControlsBoundAndItsTextsExpanded) {
  int pages = 0;
  ForEachRecord(built(), rec::dlg::kTag, [&](Record& page) {
    ++pages;
    const uint32_t id = Get(page, rec::dlg::DialogId);
    EXPECT_EQ(RunPage(page, built(), nullptr, false), 0) << "page " << id;
    HWND window = RecordWindow(page);
    EXPECT_NE(window, nullptr) << "page " << id;
    if (!window) return true;
    EXPECT_EQ(test::WindowText(window), L"Pages Demo Setup");
    for (uint64_t controlId : Get(page, rec::dlg::Controls)) {
      Record* control = FindRecord(built(), controlId);
      EXPECT_NE(control, nullptr) << "page " << id;
      if (!control) continue;
      const int item = static_cast<int>(Get(*control, rec::c000::ControlId));
      HWND child = GetDlgItem(window, item);
      EXPECT_NE(child, nullptr) << "page " << id << " item " << item;
      EXPECT_EQ(RecordWindow(*control), child) << "page " << id << " item " << item;
      // The references of a bound text are resolved when the page opens.
      EXPECT_EQ(test::WindowText(child).find(L"<ProductName>"), std::wstring::npos) << "page " << id << " item " << item;
    }
    EXPECT_NE(GetDlgItem(window, builder::kItemBanner) || id == builder::kPageCompactProgress, false) << "page " << id;
    SendMessageW(window, kMsgCloseRequest, IDCANCEL, 0);
    EXPECT_FALSE(IsWindow(window)) << "page " << id;
    return true;
  });
  // Cancelled, Completed, Licence, Options, two progress pages, Information,
  // Restart, Resume, Maintenance and Welcome.
  EXPECT_EQ(pages, 11);
}

TEST_P(StandardPagesTest, TheWelcomePageSpeaksTheRunsLanguage) {
  Record* welcome = FindRecord(built(), builder::DeriveRecordId(rec::dlg::kTag, builder::PageName(builder::kPageWelcome)), rec::dlg::kTag);
  ASSERT_NE(welcome, nullptr);
  ASSERT_EQ(RunPage(*welcome, built(), nullptr, false), 0);
  HWND window = RecordWindow(*welcome);
  ASSERT_NE(window, nullptr);
  const std::wstring title = test::DialogItemText(window, builder::kItemTitle);
  EXPECT_EQ(title, GetParam() == 1031 ? L"Willkommen bei der Installation von Pages Demo"
                                      : L"Welcome to the installation of Pages Demo");
  // A hyperlink's text is its display text, a line feed and its target.
  EXPECT_EQ(test::DialogItemText(window, builder::kItemEmail), L"help@example.com\nmailto:help@example.com");
  SendMessageW(window, kMsgCloseRequest, IDCANCEL, 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, StandardPagesTest, ::testing::Values(LANGID{1033}, LANGID{1031}));

}  // namespace
}  // namespace vel::testing
