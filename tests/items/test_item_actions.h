#pragma once
// A test kind of item action for the journal and run-end tests. Each item is
// a "fldr" record whose FolderPath names a marker file in the scratch folder:
// Execute writes it (and notes the item in ChangedItems), Commit writes a
// ".committed" companion, Rollback deletes the marker again and restores the
// item's state. Every call is recorded as "slot:action:item".
#include <map>
#include <string>
#include <vector>

#include "engine/action_enabled.h"
#include "engine/cancel_query.h"
#include "items/item_actions.h"
#include "items/item_records.h"
#include "items/items_host.h"
#include "items/tracked_paths.h"
#include "tests/items/items_fixture.h"

namespace vel::testing {

// FolderFlags of a test item: what Execute does at this item.
constexpr uint32_t kItemFails = 0x1;         // the item cannot be applied
constexpr uint32_t kCancelAfterItem = 0x2;   // the user cancels once the item is done
constexpr uint32_t kUnpacksTemporary = 0x4;  // also leaves "<marker>.tmp", tracked as temporary

class TestItemActions : public ItemsTest {
 protected:
  void SetUp() override {
    ItemsTest::SetUp();
    BindItemActions();
  }

  // An installing item action of the test kind; its items come with Item().
  Record* Action(uint32_t tag, const std::wstring& name, const ActionHandlerTable* table = &kTestHandlers,
                 uint32_t flags = 0) {
    Bind(tag, table);
    Record* action = Add(tag);
    Set(*action, rec::a000::Name, name);
    Set(*action, rec::a000::ActionFlags, flags);
    Set(*action, rec::a000::CpuMask, 0x301u);
    Set(*action, rec::a000::PlatformMask, 0x100u);
    Mutable(*action, rec::a000::Description).defaultText = L"Applying " + name;
    return action;
  }
  Record* Item(Record& action, const std::wstring& name, uint32_t flags = 0, int32_t requested = 1) {
    Record* item = Add(rec::fldr::kTag);
    Set(*item, rec::fldr::FolderPath, scratch() / name);
    Set(*item, rec::fldr::FolderFlags, flags);
    ItemFields(*item).RequestedAction = requested;
    itemsOf_[&action].push_back(item);
    return item;
  }
  Record* Sequence(const std::vector<Record*>& actions) {
    Record* sequence = Add(rec::aseq::kTag);
    for (Record* action : actions) Mutable(*sequence, rec::aseq::Actions).push_back(action->id);
    return sequence;
  }
  static std::wstring PathOf(const Record& item) { return Get(item, rec::fldr::FolderPath); }

  // "slot:action[:item]" for every call the test handlers saw, joined by ",".
  std::string Calls() const {
    std::string out;
    for (const std::string& call : calls_) {
      if (!out.empty()) out += ',';
      out += call;
    }
    return out;
  }
  void Called(const std::string& slot, const Record& action, const Record* item = nullptr) {
    std::string call = slot + ":" + Utf8(Get(action, rec::a000::Name));
    if (item) {
      call += ':';
      call += Utf8(std::wstring(FileNamePartOf(PathOf(*item))));
    }
    calls_.push_back(call);
  }
  static std::wstring_view FileNamePartOf(const std::wstring& path) {
    return std::wstring_view(path).substr(path.rfind(L'\\') + 1);
  }

  // The common pattern of an item action's Execute with the marker files.
  static int32_t TestExecute(Record& action, SetupDatabase& db, const EventBlock* context) {
    TestItemActions& test = *static_cast<TestItemActions*>(current_);
    test.executeContexts_.push_back(context);
    for (Record* item : test.itemsOf_[&action]) {
      if (PollCancel(true)) return kActionCancelled;
      if (!ItemSelected(*item, ItemDirection::kInstall, false)) continue;
      uint32_t flags = Get(*item, rec::fldr::FolderFlags);
      if (flags & kItemFails) {
        SetInstallState(*item, kItemFailed);
        if (ReportItemFailure(kFailureClassFiles)) return kActionFault;
        continue;
      }
      test.Called("execute", action, item);
      WriteText(PathOf(*item), "installed");
      if (flags & kUnpacksTemporary) {
        WriteText(PathOf(*item) + L".tmp", "t");
        SetTrackState(*TrackPath(db, PathOf(*item) + L".tmp", item->id), kTrackTemporary);
      }
      ItemFields(*item).PreviousState = InstallStateOf(*item);
      SetInstallState(*item, kItemInstalledNew);
      NoteItemChanged(action, *item);
      if (flags & kCancelAfterItem) test.installStatus = -2;  // the Cancel button was answered Yes
    }
    return kActionDone;
  }
  static int32_t TestCommit(Record& action, SetupDatabase&, const EventBlock* context) {
    TestItemActions& test = *static_cast<TestItemActions*>(current_);
    test.finishContexts_.push_back(context ? *context : EventBlock{});
    PtrList<Record>& changed = ChangedItems(action);
    for (size_t i = changed.Count(); i-- > 0;) {
      test.Called("commit", action, changed.Get(i));
      WriteText(PathOf(*changed.Get(i)) + L".committed", "");
    }
    return 11;
  }
  static int32_t TestRollback(Record& action, SetupDatabase&, const EventBlock* context) {
    TestItemActions& test = *static_cast<TestItemActions*>(current_);
    test.finishContexts_.push_back(context ? *context : EventBlock{});
    PtrList<Record>& changed = ChangedItems(action);
    for (size_t i = changed.Count(); i-- > 0;) {
      Record& item = *changed.Get(i);
      test.Called("rollback", action, &item);
      DeleteFileW(PathOf(item).c_str());
      SetInstallState(item, ItemFields(item).PreviousState);
    }
    return -7;
  }
  static constexpr ActionHandlerTable kTestHandlers{TestExecute, TestCommit, TestRollback, nullptr};
  static constexpr ActionHandlerTable kExecuteOnly{TestExecute, nullptr, nullptr, nullptr};

  std::map<Record*, std::vector<Record*>> itemsOf_;
  std::vector<std::string> calls_;
  std::vector<const EventBlock*> executeContexts_;
  std::vector<EventBlock> finishContexts_;
};

}  // namespace vel::testing
