// The page as a whole: a burst of symbol changes costs one coalesced refresh
// pass, and a page record with bad parts still gives a usable page.
#include <gtest/gtest.h>

#include "tests/ui/control_types_support.h"
#include "variables/symbol_notify.h"

namespace vel::testing {
namespace {

// Both tests open a real page on the test's own thread, so posted messages and timers do nothing
// until the test pumps. The first takes RefreshPassCount() as a baseline and compares it after the
// changes, after the wait and after a last drain. The second puts its bad parts in before Open(),
// then types into and closes the page through the parts that are good.
constexpr int kActId = 300;
constexpr int kEditId = 301;
constexpr int kBadId = 302;

TEST_F(ControlPageTest, ABurstOfSymbolChangesCostsOneRefreshPass) {
  Symbol(L"Ready", L"");
  UsePage({Button(kActId, L"Act", 10, 10), Edit(kEditId, 10, 40)});
  Control(*page_, rec::c002::kTag, kActId, L"", L"Ready");
  Control(*page_, rec::c004::kTag, kEditId, L"", L"Ready");
  Open();
  EXPECT_FALSE(IsWindowEnabled(ItemWindow(kActId)));
  // Draining what opening left behind keeps it out of the baseline read next.
  PumpPending();
  const uint64_t before = RefreshPassCount();
  // The last value is 1, so the condition ends true; a pass for each change would give before + 3.
  for (const wchar_t* value : {L"1", L"0", L"1"}) SetSymbolValue(db(), L"Ready", value);
  EXPECT_EQ(RefreshPassCount(), before) << "no pass runs inside the changes themselves";
  ASSERT_TRUE(PumpUntil([&] { return IsWindowEnabled(ItemWindow(kActId)) != 0; }));
  EXPECT_EQ(RefreshPassCount(), before + 1) << "three changes, one pass over the page's controls";
  EXPECT_FALSE(GetWindowLongPtrW(ItemWindow(kEditId), GWL_STYLE) & ES_READONLY) << "the same pass reached the edit";
  PumpPending();
  EXPECT_EQ(RefreshPassCount(), before + 1);
}

TEST_F(ControlPageTest, MissingControlsAndAnUnparsableConditionLeaveAUsablePage) {
  Symbol(L"Name", L"Ann");
  UsePage({Edit(kEditId, 10, 10), Button(kBadId, L"Bad", 10, 40)});
  Control(*page_, rec::c004::kTag, 999, L"Name");                        // not in the template
  Mutable(*page_, rec::dlg::Controls).push_back(0x7777777777ull);       // no such record
  Record* edit = Control(*page_, rec::c004::kTag, kEditId, L"Name");
  Record* bad = Control(*page_, rec::c002::kTag, kBadId, L"", L"((Name =");
  Open();
  EXPECT_EQ(RecordWindow(*edit), ItemWindow(kEditId));
  EXPECT_EQ(ItemText(kEditId), L"Ann") << "the page's other controls are bound";
  EXPECT_EQ(RecordWindow(*bad), ItemWindow(kBadId));
  EXPECT_FALSE(IsWindowEnabled(ItemWindow(kBadId))) << "a condition in error counts as false";
  EXPECT_FALSE(Trace(0x7A044).empty()) << "and is traced";
  SetWindowTextW(ItemWindow(kEditId), L"Bea");
  EXPECT_EQ(SymbolText(L"Name"), L"Bea");
  // SendMessageW to a window of this thread returns once the message is handled, so the closed
  // page can be checked without pumping.
  SendMessageW(window_, kMsgCloseRequest, kButtonNext, 0);
  EXPECT_FALSE(IsWindow(window_));
  EXPECT_EQ(DialogFields(*page_).closingId, kButtonNext);
}

}  // namespace
}  // namespace vel::testing
