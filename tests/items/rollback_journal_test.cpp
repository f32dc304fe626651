// The rollback journal: what is recorded, commit oldest first, rollback
// newest first, and a run that fails or is cancelled in the middle undone
// down to the item where it stopped (with the test kind of item action of
// test_item_actions.h).
#include "items/rollback_journal.h"

#include "engine/dispatch_action.h"
#include "engine/sequence_runner.h"
#include "tests/items/test_item_actions.h"

namespace vel::testing {
namespace {

// Drives the rollback journal in two ways: by appending entries directly, and by letting the
// dispatcher and the sequence runner journal the actions they execute. Each run is then committed
// or rolled back, and the evidence is the list of slot calls, the trace lines, the item states and
// the files in the scratch folder. The journal in use is the one the items host points at, so a
// test can swap it or take it away. The environment is registered during static initialization,
// before the tests start.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ItemsEnvironment);

using JournalTest = TestItemActions;

TEST_F(JournalTest, OnlyActionsWithHandlersAndWithoutTheNotJournaledFlagAreRecorded) {
  RollbackJournal journal;
  Record* item = Action(rec::a119::kTag, L"Registry");
  Record* notJournaled = Action(rec::a121::kTag, L"Ini", &kTestHandlers, kActionNotJournaled);
  Record* noTable = Add(rec::a123::kTag);   // never bound
  Record* odbc = Add(rec::a129::kTag);      // a type without handler slots
  // The return value counts what was recorded, 1 or 0. The same action is appended again below and
  // gets a second entry, so entries stand for executions and not for distinct actions.
  EXPECT_EQ(JournalAppend(journal, db(), *item, nullptr, 0), 1);
  EXPECT_EQ(JournalAppend(journal, db(), *notJournaled, nullptr, 0), 0);
  EXPECT_EQ(JournalAppend(journal, db(), *noTable, nullptr, 0), 0);
  EXPECT_EQ(JournalAppend(journal, db(), *odbc, nullptr, 0), 0);
  EXPECT_EQ(JournalAppend(journal, db(), *item, nullptr, -3), 1);  // a failed Execute is recorded too
  ASSERT_EQ(journal.Count(), 2u);
  EXPECT_EQ(journal.Entries().front().result, 0);
  EXPECT_EQ(journal.Entries().back().result, -3);
  EXPECT_EQ(journal.Entries().back().database, &db());
  EXPECT_EQ(journal.Entries().back().action, item);
}

TEST_F(JournalTest, TheSlotsGetACopyOfTheContextExecuteRanWith) {
  RollbackJournal journal;
  Record* action = Action(rec::a119::kTag, L"Registry");
  // Held on the heap so that it can be destroyed before the rollback; the slots can then see the
  // values only through the journal's own copy.
  auto context = std::make_unique<EventBlock>();
  context->code = 0x20003;
  context->param1 = 42;
  JournalAppend(journal, db(), *action, context.get(), 0);
  JournalAppend(journal, db(), *action, nullptr, 0);
  context.reset();  // the page's block is gone by the end of the run
  RollbackAll(journal);
  ASSERT_EQ(finishContexts_.size(), 2u);
  EXPECT_EQ(finishContexts_[0].code, 0u);  // newest first: the one without a context
  EXPECT_EQ(finishContexts_[1].code, 0x20003u);
  EXPECT_EQ(finishContexts_[1].param1, 42);
}

// Oldest and newest first refer to the actions. Within one action the items go in reverse both
// times: commit runs A before C, but c2 before c1.
TEST_F(JournalTest, CommitRunsOldestFirstRollbackNewestFirstAndBothEmptyTheJournal) {
  UseBuiltinStrings();
  for (bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    calls_.clear();
    statusTexts.clear();
    RollbackJournal journal;
    Record* a = Action(rec::a115::kTag, L"A");
    // B has no items and no slot beyond execute, so it must leave no mark in the calls or the
    // trace of either pass.
    Record* b = Action(rec::a117::kTag, L"B", &kExecuteOnly);  // nothing to commit or undo
    Record* c = Action(rec::a119::kTag, L"C");
    // The two passes use different item names, so the files of the commit pass cannot be mistaken
    // for those the rollback has to remove.
    Item(*a, commit ? L"a1" : L"ra1");
    Item(*c, commit ? L"c1" : L"rc1");
    Item(*c, commit ? L"c2" : L"rc2");
    for (Record* action : {a, b, c}) {
      // The argument is evaluated first, so the action has already executed when its result is
      // recorded.
      JournalAppend(journal, db(), *action, nullptr, TestExecute(*action, db(), nullptr));
    }
    if (commit) {
      CommitAll(journal);
      EXPECT_EQ(Calls(), "execute:A:a1,execute:C:c1,execute:C:c2,commit:A:a1,commit:C:c2,commit:C:c1");
      EXPECT_EQ(statusTexts, std::vector<std::wstring>{L"Finalizing the installation"});
      EXPECT_TRUE(Exists(scratch() / L"c2.committed"));
      EXPECT_EQ(Trace(0x72027), (std::vector<std::string>{"A|Applying A", "C|Applying C"}));
    } else {
      RollbackAll(journal);
      EXPECT_EQ(Calls(), "execute:A:ra1,execute:C:rc1,execute:C:rc2,rollback:C:rc2,rollback:C:rc1,rollback:A:ra1");
      EXPECT_EQ(statusTexts, std::vector<std::wstring>{L"Rolling back the installation"});
      EXPECT_FALSE(Exists(scratch() / L"rc1"));
      EXPECT_FALSE(Exists(scratch() / L"ra1"));
      EXPECT_EQ(Trace(0x72028), (std::vector<std::string>{"C|Applying C", "A|Applying A"}));
    }
    EXPECT_TRUE(journal.Empty());
  }
  // Each slot's result is traced with the action's name; B had no slot to trace.
  EXPECT_EQ(Trace(0x72020), (std::vector<std::string>{"A|11", "C|11", "C|-7", "A|-7"}));
}

TEST_F(JournalTest, TheDescriptionInTheTraceIsTheBuiltInStringWhenTheActionHasNone) {
  UseBuiltinStrings();
  RollbackJournal journal;
  Record* files = Action(rec::a115::kTag, L"Files");
  // The action's own text has to be emptied for the trace to fall back on built-in string 543.
  Mutable(*files, rec::a000::Description).defaultText.clear();
  Set(*files, rec::a000::DescriptionId, 543u);
  JournalAppend(journal, db(), *files, nullptr, 0);
  CommitAll(journal);
  EXPECT_EQ(Trace(0x72027), std::vector<std::string>{"Files|Installing files"});
}

TEST_F(JournalTest, TheDispatcherJournalsEveryExecutedActionIntoTheRunJournal) {
  Record* a = Action(rec::a115::kTag, L"A");
  Record* b = Action(rec::a119::kTag, L"B", &kTestHandlers, kActionNotJournaled);
  Record* c = Action(rec::a121::kTag, L"C");
  Item(*a, L"a1");
  EventBlock page{};
  page.code = 5;
  // B is flagged as not journaled, so three executed actions leave two entries. The stored context
  // must hold the page's code at an address of its own, as the page block belongs to the caller.
  EXPECT_EQ(RunActionSequence(&db(), Sequence({a, b, c}), &page), 0);
  ASSERT_EQ(journal.Count(), 2u);
  EXPECT_EQ(journal.Entries().front().action, a);
  EXPECT_EQ(journal.Entries().back().action, c);
  EXPECT_EQ(journal.Entries().front().Context()->code, 5u);
  EXPECT_NE(journal.Entries().front().Context(), &page);

  CommitAll(journal);
  // C was journaled as well, but it has no items and so adds no call.
  EXPECT_EQ(Calls(), "execute:A:a1,commit:A:a1");

  // The journal is whichever the run driver names; with none named (no run
  // under way) nothing is journaled.
  RollbackJournal elsewhere;
  CurrentItemsHost().journal = &elsewhere;
  ExecuteAction(&db(), c, nullptr, nullptr);
  EXPECT_TRUE(journal.Empty());
  ASSERT_EQ(elsewhere.Count(), 1u);
  EXPECT_TRUE(elsewhere.Entries().front().action == c);
  RollbackAll(elsewhere);
  EXPECT_TRUE(elsewhere.Empty());
  CurrentItemsHost().journal = nullptr;
  ExecuteAction(&db(), c, nullptr, nullptr);
  EXPECT_TRUE(journal.Empty());
  EXPECT_TRUE(elsewhere.Empty());
  // Only the rollback of the second journal writes this line; the first journal was committed, and
  // the last execution was recorded nowhere.
  EXPECT_EQ(Trace(0x72028), std::vector<std::string>{"C|Applying C"});
}

TEST_F(JournalTest, AFailureInTheMiddleIsRolledBackWithThePartialWorkOfTheFailingAction) {
  Record* a = Action(rec::a116::kTag, L"A");
  Record* b = Action(rec::a115::kTag, L"B");
  Record* c = Action(rec::a119::kTag, L"C");
  Record* a1 = Item(*a, L"a1");
  Record* a2 = Item(*a, L"a2");
  Record* b1 = Item(*b, L"b1");
  Item(*b, L"b2", kItemFails);
  Record* b3 = Item(*b, L"b3");
  Record* c1 = Item(*c, L"c1");
  // Gives a1 a state of its own before the run. After the rollback a1 must be in that state again,
  // while a2 and b1 end as not installed.
  SetInstallState(*a1, kItemInstalledReplaced);
  // A return of 0 does not mean success here: the failure shows in installStatus and in the fault
  // result of the last entry.
  EXPECT_EQ(RunActionSequence(&db(), Sequence({a, b, c}), nullptr), 0);  // the failing action ended it
  EXPECT_EQ(Calls(), "execute:A:a1,execute:A:a2,execute:B:b1");
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].classes, kFailureClassFiles);
  EXPECT_EQ(installStatus, -1);
  // The failing action is journaled too, otherwise b1, installed before b2 failed, would stay
  // behind. C was never reached and has no entry.
  ASSERT_EQ(journal.Count(), 2u);
  EXPECT_EQ(journal.Entries().back().result, kActionFault);
  EXPECT_TRUE(Exists(PathOf(*b1)));

  RollbackAll(journal);
  EXPECT_EQ(Calls(), "execute:A:a1,execute:A:a2,execute:B:b1,rollback:B:b1,rollback:A:a2,rollback:A:a1");
  // b3 and c1 were never executed; they are checked to show that the rollback creates nothing for
  // them.
  for (Record* item : {a1, a2, b1, b3, c1}) EXPECT_FALSE(Exists(PathOf(*item))) << Utf8(PathOf(*item));
  EXPECT_EQ(InstallStateOf(*a1), kItemInstalledReplaced);
  EXPECT_EQ(InstallStateOf(*a2), kItemNotInstalled);
  EXPECT_EQ(InstallStateOf(*b1), kItemNotInstalled);
  EXPECT_TRUE(journal.Empty());
}

TEST_F(JournalTest, ACancelledRunIsRolledBackFromTheItemWhereItStopped) {
  Record* a = Action(rec::a115::kTag, L"A");
  Record* b = Action(rec::a117::kTag, L"B");
  Item(*a, L"a1");
  Item(*a, L"a2", kCancelAfterItem);
  Item(*a, L"a3");
  Item(*b, L"b1");
  // Unlike a failure, a cancel comes back as the sequence's result. It takes effect after a2 is
  // done, so a2 is undone as well, while a3 and B never start.
  EXPECT_EQ(RunActionSequence(&db(), Sequence({a, b}), nullptr), kActionCancelled);
  ASSERT_EQ(journal.Count(), 1u);
  EXPECT_EQ(journal.Entries().front().result, kActionCancelled);
  RollbackAll(journal);
  EXPECT_EQ(Calls(), "execute:A:a1,execute:A:a2,rollback:A:a2,rollback:A:a1");
  EXPECT_FALSE(Exists(scratch() / L"a1"));
  EXPECT_FALSE(Exists(scratch() / L"a2"));
}

TEST_F(JournalTest, AnIgnoredFailureLeavesTheItemFailedAndTheActionGoesOn) {
  // With this off a failing item no longer ends the action: a2 is marked failed, a3 still runs and
  // the action reports done.
  failuresStop = false;
  Record* a = Action(rec::a115::kTag, L"A");
  Item(*a, L"a1");
  Record* broken = Item(*a, L"a2", kItemFails);
  Item(*a, L"a3");
  Item(*a, L"skipped", 0, -1);  // asks for removal: not this action's
  EXPECT_EQ(ExecuteAction(&db(), a, nullptr, nullptr), kActionDone);
  EXPECT_EQ(InstallStateOf(*broken), kItemFailed);
  EXPECT_EQ(Calls(), "execute:A:a1,execute:A:a3");
  CommitAll(journal);
  // The failed a2 and the skipped item get no commit; the other two are committed in reverse.
  EXPECT_EQ(Calls(), "execute:A:a1,execute:A:a3,commit:A:a3,commit:A:a1");
}

}  // namespace
}  // namespace vel::testing
