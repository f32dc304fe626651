// Pending restart deletions taken out of "PendingFileRenameOperations" when
// a file is installed: with the NT object-path prefix, in the short form, and
// without; renames of the same path and pairs of other paths stay as they
// were. Also the SharedDLLs reference counts in every value type, repair mode
// and the decrement.
#include "items/pending_deletes.h"

#include "items/file_install_step.h"
#include "items/file_paths.h"
#include "items/shared_dlls.h"
#include "tests/items/file_test_support.h"

namespace vel::testing {
namespace {

// The first group of tests writes source and target pairs straight into the pending rename value,
// lets ClearPendingDeletes or PrepareFileInstall work on it, and reads the result back through
// PendingRenames. Since that value can already hold entries, the tests take a snapshot first and
// either carry those pairs along in what they write or skip. The second group plants raw
// SharedDLLs values for file records, then checks the count returned by the increment and
// decrement as well as the type left in the registry.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FileEnvironment);

using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;

// Replaces the whole value, so callers pass every pair that has to survive. A deletion is a pair
// with an empty target, which puts two terminators in a row: {"A", ""} becomes A, NUL, NUL, NUL,
// four characters or 8 bytes. A reader therefore has to walk pair by pair and cannot stop at the
// first empty string.
void WritePending(const Pairs& pairs) {
  std::wstring data;
  for (const auto& [source, target] : pairs) {
    data += source;
    data += L'\0';
    data += target;
    data += L'\0';
  }
  data += L'\0';
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_SET_VALUE, &key), 0);
  // The size is in bytes and comes from data.size(), which counts the embedded terminators; a
  // length taken from c_str() would end after the first source.
  ASSERT_EQ(RegSetValueExW(key, kPendingRenames, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                           static_cast<DWORD>(data.size() * sizeof(wchar_t))),
            0);
  RegCloseKey(key);
}

bool PendingValueExists() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_QUERY_VALUE, &key) != 0) return false;
  // With null buffers the query reports only whether the value is there. A key that cannot be
  // opened counts as a missing value.
  bool exists = RegQueryValueExW(key, kPendingRenames, nullptr, nullptr, nullptr, nullptr) == 0;
  RegCloseKey(key);
  return exists;
}

// GetShortPathNameW returns 0 on failure and the needed size when the buffer is too small; both
// give an empty string here. The path has to exist, so tests write the file before asking for its
// short form.
std::wstring ShortForm(const std::wstring& path) {
  wchar_t buffer[MAX_PATH] = {};
  DWORD n = GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
  return n > 0 && n < MAX_PATH ? buffer : L"";
}

class PendingDeletesTest : public FileItemsTest {
 protected:
  void TearDown() override {
    // Pairs written in the short form do not name the scratch folder's long path.
    const std::wstring shortScratch = ShortForm(scratch().path());
    if (!shortScratch.empty()) DropPendingRenames(shortScratch);
    FileItemsTest::TearDown();
  }
};

TEST_F(PendingDeletesTest, OnlyDeletionsOfThePathGoAndEverythingElseStaysInOrder) {
  const std::wstring target = scratch().Write(L"InstalledLibraryFile.dll", "x");
  const std::wstring other = scratch().Write(L"SomeOtherFile.dll", "y");
  const std::wstring shortTarget = ShortForm(target);
  const Pairs before = PendingRenames();
  Pairs ours = {
      {L"\\??\\" + target, L""},
      {L"\\??\\" + target, L"\\??\\" + target + L".renamed"},
      {L"\\??\\" + other, L""},
      {target, L""},
  };
  // A volume without short names gives the long path back, and the entry would then merely repeat
  // the first one. With a distinct short form there are six pairs, of which three go and three
  // stay.
  if (!shortTarget.empty() && shortTarget != target) ours.push_back({L"\\??\\" + shortTarget, L""});
  // The leading "!" marks a rename that may replace an existing target; it has to come through
  // unchanged.
  ours.push_back({L"\\??\\" + other + L".tmp", L"!\\??\\" + other});
  Pairs all = before;
  all.insert(all.end(), ours.begin(), ours.end());
  WritePending(all);

  EXPECT_EQ(ClearPendingDeletes(db(), target), 0u);

  Pairs expected = before;
  // This pair has the installed path as its source, yet it stays because its target is not empty:
  // it is a rename, not a deletion.
  expected.push_back({L"\\??\\" + target, L"\\??\\" + target + L".renamed"});
  expected.push_back({L"\\??\\" + other, L""});
  expected.push_back({L"\\??\\" + other + L".tmp", L"!\\??\\" + other});
  EXPECT_EQ(PendingRenames(), expected);
}

TEST_F(PendingDeletesTest, TheValueIsDeletedWhenNothingIsLeft) {
  // Any foreign pair would keep the value alive, and the check for its removal could not hold.
  if (!PendingRenames().empty()) GTEST_SKIP() << "the prefix holds other pending operations";
  const std::wstring target = scratch().Write(L"only.dll", "x");
  WritePending({{L"\\??\\" + target, L""}});
  EXPECT_EQ(ClearPendingDeletes(db(), target), 0u);
  EXPECT_FALSE(PendingValueExists());
}

TEST_F(PendingDeletesTest, NothingMatchingLeavesTheValueUntouchedAndAMissingValueIsNoError) {
  const std::wstring target = scratch().Write(L"untouched.dll", "x");
  EXPECT_EQ(ClearPendingDeletes(db(), target), 0u);
  const Pairs before = PendingRenames();
  Pairs all = before;
  // One extra letter makes this "untouched.dllx", a different file whose path begins with the
  // target. Matching by prefix instead of by whole path would wrongly drop it.
  all.push_back({L"\\??\\" + target + L"x", L""});
  WritePending(all);
  EXPECT_EQ(ClearPendingDeletes(db(), target), 0u);
  EXPECT_EQ(PendingRenames(), all);
}

TEST_F(PendingDeletesTest, AKeptFileLosesItsPendingDeletion) {
  Record* folder = Folder(scratch().path());
  Record* file = File(*folder, L"kept.dll", 1);
  Request(*file, 1);
  const std::wstring target = scratch().Write(L"kept.dll", "x");
  Pairs all = PendingRenames();
  all.push_back({L"\\??\\" + target, L""});
  WritePending(all);
  PtrList<Record> changed;
  // Code 1 keeps the file already on disk, so nothing is installed over it. Its old deletion still
  // has to go, or the restart would remove the file that was just kept.
  EXPECT_EQ(PrepareFileInstall(db(), *file, changed), 1);
  for (const auto& [source, destination] : PendingRenames()) {
    EXPECT_FALSE(EqualIgnoreCase(source, L"\\??\\" + target));
  }
}

TEST_F(PendingDeletesTest, TheFileActionReadsTheValueOnceUntilTheSetupHandsAPathToTheRestart) {
  const std::wstring first = scratch().Write(L"first.dll", "x");
  const std::wstring second = scratch().Write(L"second.dll", "y");
  const Pairs before = PendingRenames();
  // The remembered answer is "nothing to take out", so a deletion that is already pending would
  // spoil the first call's premise.
  for (const auto& [source, destination] : before) {
    if (destination.empty()) GTEST_SKIP() << "the prefix holds other pending deletions";
  }
  {
    PendingDeletesScope scope;
    EXPECT_EQ(ClearPendingDeletes(db(), first), 0u);  // nothing to take out: remembered
    Pairs all = before;
    all.push_back({L"\\??\\" + second, L""});
    WritePending(all);
    // Without this call the answer remembered for the first path would still hold, and the pair
    // for the second path would stay in the value.
    ForgetPendingDeletes();  // the setup handed a deletion to the restart
    EXPECT_EQ(ClearPendingDeletes(db(), second), 0u);
    EXPECT_EQ(PendingRenames(), before);
  }
  // Outside the action every call reads the value.
  EXPECT_EQ(ClearPendingDeletes(db(), first), 0u);
  Pairs all = before;
  all.push_back({L"\\??\\" + first, L""});
  // Written without ForgetPendingDeletes: the scope has ended, so the next call has to find the
  // pair by itself.
  WritePending(all);
  EXPECT_EQ(ClearPendingDeletes(db(), first), 0u);
  EXPECT_EQ(PendingRenames(), before);
}

class SharedDllsTest : public FileItemsTest {
 protected:
  Record* SharedFile(const std::wstring& name) {
    Record* folder = Folder(scratch().path());
    Record* file = File(*folder, name, 5, -3, kFileShared);
    Shared(*file);
    return file;
  }
  // Plants a value of any type under the file's full target path, which is the value name the
  // counting functions look up.
  static void Preset(const Record& file, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              0);
    RegSetValueExW(key, TargetOf(file).c_str(), 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
  }
  // REG_NONE stands for a missing key or value, which lets tests check that a count was deleted or
  // never written.
  static DWORD StoredType(const Record& file) {
    HKEY key = nullptr;
    DWORD type = REG_NONE;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0, KEY_QUERY_VALUE, &key) == 0) {
      if (RegQueryValueExW(key, TargetOf(file).c_str(), nullptr, &type, nullptr, nullptr) != 0) type = REG_NONE;
      RegCloseKey(key);
    }
    return type;
  }
};

TEST_F(SharedDllsTest, EveryCountFormIsReadAndTheNewCountIsADword) {
  struct Case {
    const char* name;
    DWORD type;
    std::vector<uint8_t> data;
    uint32_t expected;
  };
  auto wide = [](const wchar_t* text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    // The terminator is included, as a registry string needs it: L"12" gives 3 characters, 6
    // bytes.
    return std::vector<uint8_t>(bytes, bytes + (wcslen(text) + 1) * sizeof(wchar_t));
  };
  // Each expected count is the stored one plus one. Big endian bytes 0, 0, 1, 2 read as 0x102, so
  // 0x103 follows; the binary 5 is ignored and counting starts at 0.
  const Case cases[] = {
      {"dword", REG_DWORD, {3, 0, 0, 0}, 4},
      {"decimal string", REG_SZ, wide(L"12"), 13},
      {"expandable decimal string", REG_EXPAND_SZ, wide(L"7"), 8},
      {"big endian", REG_DWORD_BIG_ENDIAN, {0, 0, 1, 2}, 0x103},
      {"binary counts as 0", REG_BINARY, {5, 0, 0, 0}, 1},
  };
  int index = 0;
  for (const Case& c : cases) {
    // A new name for each case keeps one case's count from feeding the next.
    Record* file = SharedFile(L"shared" + std::to_wstring(index++) + L".dll");
    Preset(*file, c.type, c.data.data(), static_cast<DWORD>(c.data.size()));
    EXPECT_EQ(SharedDllIncrement(*file), c.expected) << c.name;
    EXPECT_EQ(SharedDllCount(*file), c.expected) << c.name;
    EXPECT_EQ(StoredType(*file), static_cast<DWORD>(REG_DWORD)) << c.name;
  }
}

TEST_F(SharedDllsTest, UnsharedFilesAreNotCounted) {
  Record* folder = Folder(scratch().path());
  Record* file = File(*folder, L"private.dll");
  EXPECT_EQ(SharedDllIncrement(*file), 0u);
  EXPECT_EQ(StoredType(*file), static_cast<DWORD>(REG_NONE));
}

TEST_F(SharedDllsTest, RepairKeepsACountThatIsThereAndStartsOneThatIsNot) {
  mode = 4;
  Record* counted = SharedFile(L"counted.dll");
  const DWORD three = 3;
  Preset(*counted, REG_DWORD, &three, sizeof(three));
  // A repair installs a file this product has already counted, so 3 stays 3. Only the file without
  // a value goes from 0 to 1.
  EXPECT_EQ(SharedDllIncrement(*counted), 3u);
  EXPECT_EQ(SharedDllCount(*counted), 3u);
  Record* fresh = SharedFile(L"fresh.dll");
  EXPECT_EQ(SharedDllIncrement(*fresh), 1u);
}

TEST_F(SharedDllsTest, DecrementCountsDownAndDeletesTheLastReference) {
  Record* file = SharedFile(L"down.dll");
  // The decrement acts only for a file in an installed state. Two increments give 2, then the
  // count goes to 1 and to 0, where the value itself is deleted rather than stored as 0.
  SetInstallState(*file, kItemInstalledNew);
  SharedDllIncrement(*file);
  SharedDllIncrement(*file);
  EXPECT_EQ(SharedDllDecrement(*file), 1u);
  EXPECT_EQ(SharedDllCount(*file), 1u);
  EXPECT_EQ(SharedDllDecrement(*file), 0u);
  EXPECT_EQ(StoredType(*file), static_cast<DWORD>(REG_NONE));

  // A file this product does not count as installed leaves the count alone.
  SharedDllIncrement(*file);
  SetInstallState(*file, kItemNotInstalled);
  EXPECT_EQ(SharedDllDecrement(*file), 1u);
  EXPECT_EQ(SharedDllCount(*file), 1u);
}

}  // namespace
}  // namespace vel::testing
