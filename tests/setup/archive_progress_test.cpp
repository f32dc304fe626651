// The integrity check's progress window, the built-in dialog the setup shows
// before the wizard exists: the check's first event opens it with the
// check's text, its Cancel button makes the next event answer "cancelled",
// and the end of the check closes it.
#include <windows.h>

#include <gtest/gtest.h>

#include "builder/builtin_dialogs.h"
#include "containers/archive_reader.h"
#include "containers/resource_load.h"
#include "containers/resource_strings.h"
#include "containers/resource_writer.h"
#include "containers/volume_verify.h"
#include "runtime/runtime_context.h"
#include "setup/archive_callbacks.h"
#include "ui/builtin_dialogs.h"
#include "ui/ui_host.h"

namespace vel {
namespace {

// Runs the check's callback against the real progress window. The set-up builds a resource
// container with the dialogs and strings, makes it the run's container and connects the window
// functions to the prompt hooks.
class ArchiveProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RuntimeInit(), 0);
    ResourceContainerBlock strings;
    ASSERT_EQ(LoadResourceContainer(nullptr, kResourceContainerId, &strings), 0u);
    ResourceContainerWriter writer;
    // The dialogs go in first; the loaded strings container then supplies what the writer does not
    // have yet.
    ASSERT_EQ(builder::AddBuiltinDialogs(writer), 0u);
    ASSERT_EQ(writer.AddMissingFrom(strings.get()), 0u);
    ASSERT_EQ(writer.Build(&container_), 0u);
    // SetRunResources is given a pointer into container_, so the vector is a member and stays
    // unchanged until TearDown takes the pointer back.
    SetRunResources(container_.data(), 0x0409);
    ResetUiHost();
    ArchivePromptHooks& prompts = ArchivePrompts();
    prompts.openProgressWindow = OpenProgressWindow;
    prompts.closeProgressWindow = CloseProgressWindow;
    reader_.callbackContext = &context_;
  }
  void TearDown() override {
    // An empty set of hooks replaces the window functions, so that later tests do not open windows
    // through them.
    ArchivePrompts() = ArchivePromptHooks{};
    ResetUiHost();
    SetRunResources(nullptr, 0);
    RuntimeShutdown();
  }
  std::vector<uint8_t> container_;
  ArchiveReader reader_;
  SetupArchiveContext context_;
};

TEST_F(ArchiveProgressTest, CancelOfTheWindowCancelsTheCheckAndItsEndClosesIt) {
  ASSERT_EQ(CheckProgressCallback(reader_, kVerifyStart, 4096), 0u);
  HWND window = context_.progressWindow;
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(IsWindowVisible(window));
  wchar_t text[256] = {};
  GetDlgItemTextW(window, 256, text, 256);
  EXPECT_STREQ(text, L"Please wait while the integrity of the archive is verified");
  EXPECT_EQ(CheckProgressCallback(reader_, kVerifyProgress, 1024), 0u) << "going on until Cancel";
  // SendMessageW returns only after the click has been handled, so the test needs no message loop,
  // and the next event already sees the cancel.
  SendMessageW(GetDlgItem(window, IDCANCEL), BM_CLICK, 0, 0);
  EXPECT_TRUE(IsWindow(window)) << "Cancel only tells";
  EXPECT_EQ(CheckProgressCallback(reader_, kVerifyProgress, 1024), static_cast<DWORD>(ERROR_CANCELLED));
  // The end event answers 0 even after a cancel, and it also clears the window handle in the
  // context.
  EXPECT_EQ(CheckProgressCallback(reader_, kVerifyEnd, 2048), 0u);
  EXPECT_FALSE(IsWindow(window)) << "the end of the check closes the window";
  EXPECT_EQ(context_.progressWindow, nullptr);
}

}  // namespace
}  // namespace vel
