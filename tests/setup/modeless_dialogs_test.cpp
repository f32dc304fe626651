// The modeless dialog stack and the owner it chooses.
#include "setup/modeless_dialogs.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/action_handlers.h"
#include "tests/setup/setup_test_support.h"

namespace vel {
namespace {

// No window is created; the tests only compare handle values. Fake(1) is 0x10, and n must not be
// 0, which would give a null handle.
HWND Fake(uintptr_t n) { return reinterpret_cast<HWND>(n * 16); }

class ModelessDialogsTest : public test::SetupStateTest {
 protected:
  // The stack outlives the test object, so it is emptied here for the next test.
  void TearDown() override {
    while (HWND top = TopModeless()) RemoveModeless(top);
    test::SetupStateTest::TearDown();
  }
  // The stack from the bottom, taken apart and put back.
  static std::vector<HWND> Contents() {
    // For a stack of 1, 2, 3 this collects 3, 2, 1. Reversing it gives the result and also the
    // order for pushing back, so the stack ends as it began.
    std::vector<HWND> topFirst;
    while (HWND top = TopModeless()) {
      topFirst.push_back(top);
      RemoveModeless(top);
    }
    std::vector<HWND> bottomFirst(topFirst.rbegin(), topFirst.rend());
    for (HWND window : bottomFirst) PushModeless(window);
    return bottomFirst;
  }
};

TEST_F(ModelessDialogsTest, PushingAgainMovesToTheTop) {
  EXPECT_EQ(TopModeless(), nullptr);
  PushModeless(Fake(1));
  PushModeless(Fake(2));
  PushModeless(Fake(3));
  // A null handle is ignored and takes no place.
  PushModeless(nullptr);
  EXPECT_EQ(Contents(), (std::vector<HWND>{Fake(1), Fake(2), Fake(3)}));
  PushModeless(Fake(1));
  EXPECT_EQ(Contents(), (std::vector<HWND>{Fake(2), Fake(3), Fake(1)}));
  PushModeless(Fake(1));
  EXPECT_EQ(ModelessCount(), 3u);
}

// Relies on a limit from 5 to 98: Fake(5) must be on the stack and Fake(99) must not.
TEST_F(ModelessDialogsTest, FullStackIgnoresNewWindowsButStillReorders) {
  for (uintptr_t i = 1; i <= kModelessStackLimit; ++i) PushModeless(Fake(i));
  PushModeless(Fake(99));
  EXPECT_EQ(ModelessCount(), kModelessStackLimit);
  EXPECT_EQ(TopModeless(), Fake(kModelessStackLimit));
  // Already on the stack, so it needs no new place and moves up even though the stack is full.
  PushModeless(Fake(1));
  EXPECT_EQ(TopModeless(), Fake(1));
  EXPECT_EQ(ModelessCount(), kModelessStackLimit);
  // Room again after a removal.
  RemoveModeless(Fake(5));
  PushModeless(Fake(99));
  EXPECT_EQ(TopModeless(), Fake(99));
}

// The result is the top after the call, whether or not anything was removed, and null once the
// stack is empty.
TEST_F(ModelessDialogsTest, RemovalReturnsTheNewTop) {
  PushModeless(Fake(1));
  PushModeless(Fake(2));
  PushModeless(Fake(3));
  EXPECT_EQ(RemoveModeless(Fake(2)), Fake(3)) << "from the middle";
  EXPECT_EQ(RemoveModeless(Fake(7)), Fake(3)) << "not on the stack";
  EXPECT_EQ(RemoveModeless(Fake(3)), Fake(1)) << "the top";
  EXPECT_EQ(RemoveModeless(Fake(1)), nullptr);
  EXPECT_EQ(ModelessCount(), 0u);
}

TEST_F(ModelessDialogsTest, OwnerIsTheContextsWindowThenTheTopDialogThenTheMainWindow) {
  CurrentSetup()->MainWindow = Fake(40);
  EventBlock context;
  EXPECT_EQ(OwnerWindow(nullptr), Fake(40));
  EXPECT_EQ(OwnerWindow(&context), Fake(40)) << "a context without a page";
  PushModeless(Fake(1));
  EXPECT_EQ(OwnerWindow(nullptr), Fake(1));
  context.page = Fake(30);
  EXPECT_EQ(OwnerWindow(&context), Fake(30));
  // The handle is made up, so it is taken out of the state before the teardown.
  CurrentSetup()->MainWindow = nullptr;
}

}  // namespace
}  // namespace vel
