// The assembly actions against a cache that keeps what it is given: which
// records each phase publishes and unpublishes, the install reference that
// names the product, the results a cache may answer (failures, restarts,
// nothing to do, S_FALSE), the exact undo of a failed run, a second
// product's reference that keeps an assembly, the missing caches and the
// hand-written store of systems before 6.0.
#include <map>
#include <set>
#include <string>

#include "engine/component_records.h"
#include "items/assembly_actions.h"
#include "items/assembly_cache.h"
#include "items/assembly_publish.h"
#include "items/file_paths.h"
#include "runtime/handles.h"
#include "runtime/version_text.h"
#include "tests/items/items_fixture.h"
#include "variables/predefined_symbols.h"
#include "variables/symbols.h"
#include "variables/system_folders.h"

namespace vel::testing {
namespace {

// googletest takes ownership of the environment and deletes it. Registering it from a static
// initializer puts it in place before the tests are run, and the pointer exists only to give that
// call a place to happen.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ItemsEnvironment);

// The scheme an install reference has to carry. Check compares it, so a reference with another
// scheme clears referenceRight.
constexpr GUID kUninstallScheme = {0x8cedc215, 0xac4b, 0x488b, {0x93, 0xc0, 0xa5, 0x0a, 0x49, 0xcb, 0x2f, 0xb8}};

// A cache that keeps the references of each identity, as the system's do.
class FakeCache : public IAssemblyCache {
 public:
  // An entry may hold an empty set: the assembly is then there without a reference, which
  // leaveRemains produces and QueryAssemblyInfo still reports as installed.
  std::map<std::wstring, std::set<std::wstring>> installed;  // identity -> reference identifiers
  std::map<std::wstring, std::wstring> identityOfPath;       // manifest path -> identity
  // Calls are logged before their result is decided, so refused ones appear too. Tests clear the
  // list between runs to compare the calls of one run alone.
  std::vector<std::wstring> calls;
  HRESULT installResult = S_OK;    // answered instead of installing when not S_OK
  HRESULT uninstallResult = S_OK;  // answered instead of uninstalling when not S_OK
  // Sticky: Check ands each reference into it, so one wrong reference keeps it false for the rest
  // of the test.
  bool referenceRight = true;      // every reference had the product's form
  bool leaveRemains = false;       // a failed installation leaves the assembly half there

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = this;
    return S_OK;
  }
  // Fixed counts, because the fake is a member of the fixture and must not delete itself when a
  // caller releases it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  // The order matters: log and check first, then the remains, then the forced result, and last the
  // real lookup. A forced result other than S_OK therefore adds no reference.
  HRESULT STDMETHODCALLTYPE InstallAssembly(DWORD, LPCWSTR path, LPCFUSION_INSTALL_REFERENCE ref) override {
    calls.push_back(L"install " + std::wstring(path));
    Check(ref);
    // Has to come before the forced result returns, or a failure would leave nothing behind. The
    // subscript creates an empty set for a new identity and leaves the references of an existing
    // one alone.
    if (leaveRemains) installed[identityOfPath[path]];  // a manifest without its files, no reference
    if (installResult != S_OK) return installResult;
    auto it = identityOfPath.find(path);
    // The HRESULT form of "file not found". A test gets this failure for a single assembly by
    // erasing its path from identityOfPath, while the others still install.
    if (it == identityOfPath.end()) return static_cast<HRESULT>(0x80070002);
    // References form a set, so a second installation by the same product adds nothing and one
    // removal is enough to undo both.
    installed[it->second].insert(ref->szIdentifier);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE UninstallAssembly(DWORD, LPCWSTR identity, LPCFUSION_INSTALL_REFERENCE ref,
                                              ULONG* disposition) override {
    calls.push_back(L"uninstall " + std::wstring(identity) + (ref ? L"" : L" without reference"));
    // Without a reference the entry goes whatever references it still holds. The disposition is 1
    // when something was erased and 3 when there was nothing, and both answer S_OK.
    if (!ref) {
      *disposition = installed.erase(identity) ? 1 : 3;
      return S_OK;
    }
    Check(ref);
    // A forced result returns before the disposition is written, so the caller's variable keeps
    // what it held.
    if (uninstallResult != S_OK) return uninstallResult;
    auto it = installed.find(identity);
    if (it == installed.end()) {
      *disposition = 3;
      return S_FALSE;
    }
    // Only this product's reference goes. With {ProductA, ProductB} and ProductA leaving, ProductB
    // remains and the disposition is 5; with {ProductA} alone the set empties, the entry is erased
    // and the disposition is 1.
    it->second.erase(ref->szIdentifier);
    if (!it->second.empty()) {
      *disposition = 5;
      return S_OK;
    }
    installed.erase(it);
    *disposition = 1;
    return S_OK;
  }
  // Like Wine's, it answers S_OK for an assembly it does not hold, without the installed flag.
  HRESULT STDMETHODCALLTYPE QueryAssemblyInfo(DWORD, LPCWSTR identity, ASSEMBLY_INFO* info) override {
    // The flag is the one field filled in. A caller has to test it, since S_OK says nothing about
    // whether the assembly is there.
    info->dwAssemblyFlags = installed.count(identity) ? ASSEMBLYINFO_FLAG_INSTALLED : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateAssemblyCacheItem(DWORD, PVOID, IAssemblyCacheItem**, LPCWSTR) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateAssemblyScavenger(IUnknown**) override { return E_NOTIMPL; }

 private:
  void Check(LPCFUSION_INSTALL_REFERENCE ref) {
    // The chain stops at the first false term, so a null reference is recorded as wrong and not
    // read. The size 40 is that of a 64-bit build: 4 + 4 + 16 for size, flags and GUID, then two
    // pointers of 8.
    referenceRight = referenceRight && ref && ref->cbSize == 40 && ref->dwFlags == 0 &&
                     IsEqualGUID(ref->guidScheme, kUninstallScheme) && ref->szIdentifier &&
                     std::wstring(ref->szNonCannonicalData) == L"Orvex";
  }
};

// Globals, because the create functions are plain function pointers without a context argument.
// Null stands for a missing cache.
FakeCache* g_sideBySide = nullptr;
FakeCache* g_dotNet = nullptr;
bool g_handWritten = false;

HRESULT WINAPI CreateSideBySide(IAssemblyCache** cache, DWORD) {
  *cache = g_sideBySide;
  return S_OK;
}
HRESULT WINAPI CreateDotNet(IAssemblyCache** cache, DWORD) {
  *cache = g_dotNet;
  return S_OK;
}
// Plays a library whose create function exists but fails. E_OUTOFMEMORY is 0x8007000E, which a
// trace shows as 2147942414.
HRESULT WINAPI CreateFails(IAssemblyCache** cache, DWORD) {
  *cache = nullptr;
  return E_OUTOFMEMORY;
}

// Reads the globals at the moment it is called, so a test that changes them has to do so before
// the caches are first loaded.
void FakeLoader(AssemblyCacheState& state) {
  // The two kinds go missing in different ways: without a side-by-side fake there is no create
  // function at all, without a .NET fake there is one that fails.
  state.sideBySideCreate = g_sideBySide ? CreateSideBySide : nullptr;
  // Each 16-bit half is one part of the version: 6, 1, 0x1DB1 = 7601 and 0, which the publishing
  // test expects back as 6.1.7601.0.
  state.sideBySideVersion = PackVersion(0x60001, 0x1DB10000);
  state.fusionCreate = g_dotNet ? CreateDotNet : CreateFails;
  state.fusionVersion = PackVersion(0x40000, 0x76530000);
  state.cacheRoot = LR"(C:\Windows\Microsoft.NET\assembly)";
  state.handWrittenStore = g_handWritten;
}

// The fixture of the tests. A test describes its assemblies with Assembly, starts an action with
// Run, and then compares three things: the calls and references in the fakes, the links on the
// component records, and the traces and failures gathered by the base.
class AssemblyActionsTest : public ItemsTest {
 protected:
  void SetUp() override {
    ItemsTest::SetUp();
    g_sideBySide = &sideBySide;
    g_dotNet = &dotNet;
    g_handWritten = false;
    SetAssemblyCacheLoader(FakeLoader);
    // The hooks capture nothing and find the running test through current_. The phase is read at
    // each call, so a test can change it between two runs.
    CurrentItemsHost().runPhase = [] { return static_cast<AssemblyActionsTest*>(current_)->phase; };
    CurrentItemsHost().setRebootNeeded = [](uint32_t n) { static_cast<AssemblyActionsTest*>(current_)->reboot = n; };
    Record* product = Add(rec::inst::kTag);
    // This name becomes the identifier of the install reference, which is why the tests look for
    // ProductA in the sets.
    Set(*product, rec::inst::ProductKeyName, std::wstring(L"ProductA"));
    db().product = product;
  }
  void TearDown() override {
    // The fake loader is taken out and the loaded caches are released while the fakes still exist.
    // They are members of this object, so a cache pointer kept beyond the test would dangle.
    SetAssemblyCacheLoader(nullptr);
    ReleaseAssemblyCaches();
    g_sideBySide = g_dotNet = nullptr;
    ItemsTest::TearDown();
  }

  Record* Assembly(const wchar_t* name, uint32_t flags, int32_t effectiveAction) {
    Record* manifest = Add(rec::file::kTag);
    std::wstring path = L"C:\\store\\" + std::wstring(name) + L".manifest";
    Set(*manifest, rec::file::TargetPath, path);
    Record* r = Add(rec::asm9::kTag);
    Set(*r, rec::cmp9::Name, std::wstring(name));
    Set(*r, rec::cmp9::ComponentFlags, flags);
    Set(*r, rec::asm9::ManifestRef, manifest->id);
    Set(*r, rec::asm9::AssemblyIdentity, std::wstring(name) + L",version=\"1.0.0.0\"");
    ComponentLinks(*r).EffectiveAction = effectiveAction;
    // The .NET flag selects the .NET fake; without it the assembly belongs to the side-by-side
    // one.
    FakeCache& cache = (flags & kAssemblyDotNet) ? dotNet : sideBySide;
    cache.identityOfPath[path] = std::wstring(name) + L",version=\"1.0.0.0\"";
    return r;
  }
  // Has to build the same text as Assembly does, since the fakes look identities up by the whole
  // string.
  static std::wstring Identity(const wchar_t* name) { return std::wstring(name) + L",version=\"1.0.0.0\""; }

  // which: 0 a138, 1 a139; rollback: the action's Rollback slot.
  int32_t Run(size_t which, bool rollback = false) {
    Record* action = Add(AssemblyBindings()[which].tag);
    const ActionHandlerTable* table = AssemblyBindings()[which].table;
    // Choosing the Rollback slot does not change the phase; a test sets phase to 3 itself before
    // it asks for a rollback.
    return (rollback ? table->Rollback : table->Execute)(*action, db(), nullptr);
  }

  FakeCache sideBySide;
  FakeCache dotNet;
  // What the runPhase hook answers. The tests publish and unpublish in 1, expect nothing to happen
  // in 2, and roll back in 3.
  uint32_t phase = 1;
  uint32_t reboot = 0;
};

TEST_F(AssemblyActionsTest, PublishingTakesTheInstalledAssembliesWithTheProductsReference) {
  // The symbol starts out empty, so the version found in it after the run must come from loading
  // the caches.
  Symbol(L"MsiWin32AssemblySupport", L"", predefined::kMsiWin32AssemblySupport);
  Record* sxs = Assembly(L"SxsLib", kAssemblySideBySide, kComponentInstall);
  Record* net = Assembly(L"NetLib", kAssemblyDotNet, kComponentInstall);
  Assembly(L"Leaving", kAssemblySideBySide, kComponentRemove);
  Assembly(L"Kept", kAssemblySideBySide, kComponentNoAction);
  Record* plain = Add(rec::asm9::kTag);  // neither kind: no assembly
  Set(*plain, rec::cmp9::Name, std::wstring(L"Plain"));
  ComponentLinks(*plain).EffectiveAction = kComponentInstall;

  EXPECT_EQ(Run(0), kActionDone);
  EXPECT_EQ(sideBySide.calls, (std::vector<std::wstring>{L"install C:\\store\\SxsLib.manifest"}));
  EXPECT_EQ(dotNet.calls, (std::vector<std::wstring>{L"install C:\\store\\NetLib.manifest"}));
  EXPECT_TRUE(sideBySide.referenceRight && dotNet.referenceRight);
  EXPECT_EQ(sideBySide.installed[Identity(L"SxsLib")], (std::set<std::wstring>{L"ProductA"}));
  EXPECT_EQ(ComponentLinks(*sxs).InstalledByRun, 1u);
  EXPECT_EQ(ComponentLinks(*net).InstalledByRun, 1u);
  // One trace for each of the two published assemblies. The leaving, the kept and the plain record
  // add none.
  EXPECT_EQ(Trace(0x74032).size(), 2u);
  EXPECT_TRUE(Trace(0x7A01B).empty());
  EXPECT_TRUE(failures.empty());

  // The version symbols and the cache root follow what the load found.
  EXPECT_EQ(ExpandedSymbol(db(), predefined::kMsiWin32AssemblySupport), L"6.1.7601.0");
  EXPECT_STREQ(SystemFolderEntry(9), LR"(C:\Windows\Microsoft.NET\assembly)");
}

TEST_F(AssemblyActionsTest, AFailedInstallationUnpublishesOnlyWhatItPublished) {
  Record* fresh = Assembly(L"Fresh", kAssemblySideBySide, kComponentInstall);
  Record* before = Assembly(L"Before", kAssemblySideBySide, kComponentInstall);
  sideBySide.installed[Identity(L"Before")] = {L"ProductA"};
  sideBySide.installResult = S_OK;
  sideBySide.identityOfPath.erase(L"C:\\store\\Before.manifest");  // this one cannot be published
  // Lets the run go on after a failure, so it still ends as done although one assembly could not
  // be published.
  failuresStop = false;
  EXPECT_EQ(Run(0), kActionDone);
  EXPECT_EQ(ComponentLinks(*fresh).InstalledByRun, 1u);
  EXPECT_EQ(ComponentLinks(*before).InstalledByRun, 0u);

  phase = 3;
  sideBySide.calls.clear();
  EXPECT_EQ(Run(0, true), kActionDone);
  EXPECT_EQ(sideBySide.calls, (std::vector<std::wstring>{L"uninstall " + Identity(L"Fresh")}));
  EXPECT_EQ(sideBySide.installed.count(Identity(L"Fresh")), 0u);
  // Before was there ahead of the run and its own publication failed, so its InstalledByRun stayed
  // 0 and the rollback must leave it alone.
  EXPECT_EQ(sideBySide.installed.count(Identity(L"Before")), 1u);
  EXPECT_EQ(ComponentLinks(*fresh).InstalledByRun, 0u);
}

TEST_F(AssemblyActionsTest, AnotherProductsReferenceKeepsTheAssembly) {
  Record* shared = Assembly(L"Shared", kAssemblySideBySide, kComponentRemove);
  sideBySide.installed[Identity(L"Shared")] = {L"ProductA", L"ProductB"};
  EXPECT_EQ(Run(1), kActionDone);
  EXPECT_EQ(sideBySide.installed[Identity(L"Shared")], (std::set<std::wstring>{L"ProductB"}));
  EXPECT_EQ(ComponentLinks(*shared).UninstallDisposition, kDispositionHasReferences);
  // The trace holds the name, the identity and the disposition; 5 is the fake's answer when
  // references remain.
  EXPECT_EQ(Trace(0x74033), (std::vector<std::string>{"Shared|Shared,version=\"1.0.0.0\"|5"}));
}

TEST_F(AssemblyActionsTest, AFailedRemovalPublishesAgainWhatItTookOut) {
  Record* gone = Assembly(L"Gone", kAssemblySideBySide, kComponentRemove);
  Record* absent = Assembly(L"Absent", kAssemblySideBySide, kComponentRemove);
  sideBySide.installed[Identity(L"Gone")] = {L"ProductA"};
  EXPECT_EQ(Run(1), kActionDone);
  EXPECT_EQ(ComponentLinks(*gone).UninstallDisposition, kDispositionUninstalled);
  // Absent is not in the fake, which answers S_FALSE with disposition 3. The rollback must not
  // publish it, because this run took nothing out.
  EXPECT_EQ(ComponentLinks(*absent).UninstallDisposition, kDispositionAlreadyUninstalled);

  phase = 3;
  sideBySide.calls.clear();
  EXPECT_EQ(Run(1, true), kActionDone);
  EXPECT_EQ(sideBySide.calls, (std::vector<std::wstring>{L"install C:\\store\\Gone.manifest"}));
  EXPECT_EQ(sideBySide.installed[Identity(L"Gone")], (std::set<std::wstring>{L"ProductA"}));
}

TEST_F(AssemblyActionsTest, TheCachesResultsDecideFailureRestartAndNothingToDo) {
  // Some codes come in two spellings: 0x3715 is 14101 and 0xBC2 is 3010, so the bare Win32 code
  // and its HRESULT form must be treated alike.
  struct Case {
    HRESULT result;
    bool published;
    bool failed;
    uint32_t reboot;
  } cases[] = {
      {static_cast<HRESULT>(0x80131042), false, true, 0},  // a manifest the cache refuses
      {static_cast<HRESULT>(0x80073715), false, false, 0}, // nothing to do
      {14101, false, false, 0},                            // nothing to do
      {3010, true, false, 1},
      {static_cast<HRESULT>(0x80070BC2), true, false, 1},
      {static_cast<HRESULT>(0x80070BC9), false, true, 1},  // restart required, and a failure
      {S_FALSE, false, true, 0},                           // S_FALSE and the cache does not know it
  };
  // Lib never gets into the fake, because each forced result returns before the reference is
  // added. That is why the S_FALSE case finds the assembly unknown and fails, while 3010 counts as
  // published on its result alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    failures.clear();
    reboot = 0;
    failuresStop = true;
    Record* r = Assembly(L"Lib", kAssemblySideBySide, kComponentInstall);
    sideBySide.installResult = c.result;
    // With failuresStop set, a failure ends the action with -3.
    EXPECT_EQ(Run(0), c.failed ? -3 : kActionDone);
    EXPECT_EQ(ComponentLinks(*r).InstalledByRun, c.published ? 1u : 0u);
    EXPECT_EQ(failures.size(), c.failed ? 1u : 0u);
    if (c.failed) EXPECT_EQ(failures[0].classes, 0x2000u);
    EXPECT_EQ(reboot, c.reboot);
    ComponentLinks(*r).EffectiveAction = kComponentNoAction;  // out of the next case's walk
  }
}

TEST_F(AssemblyActionsTest, WhatAFailedPublicationLeftIsRemovedUnlessItWasThereBefore) {
  Assembly(L"Half", kAssemblySideBySide, kComponentInstall);
  sideBySide.leaveRemains = true;
  sideBySide.installResult = static_cast<HRESULT>(0x80070002);
  EXPECT_EQ(Run(0), -3);
  // The half-made entry has no reference that could be withdrawn, so it is removed by a call
  // without one.
  EXPECT_EQ(sideBySide.calls.back(), L"uninstall " + Identity(L"Half") + L" without reference");
  EXPECT_EQ(sideBySide.installed.count(Identity(L"Half")), 0u);

  // Another product's copy stays.
  sideBySide.installed[Identity(L"Half")] = {L"ProductB"};
  sideBySide.calls.clear();
  EXPECT_EQ(Run(0), -3);
  // The same failure as before, but the identity was in the cache already. The single call shows
  // that no cleanup followed, which would have erased ProductB's copy.
  EXPECT_EQ(sideBySide.calls, (std::vector<std::wstring>{L"install C:\\store\\Half.manifest"}));
  EXPECT_EQ(sideBySide.installed[Identity(L"Half")], (std::set<std::wstring>{L"ProductB"}));
}

TEST_F(AssemblyActionsTest, SFalseCountsWhenTheCacheKnowsTheAssembly) {
  Record* r = Assembly(L"Known", kAssemblySideBySide, kComponentInstall);
  // The entry that sets this test apart from the S_FALSE row of the table above: with the assembly
  // known to the cache, the same result counts as published.
  sideBySide.installed[Identity(L"Known")] = {L"Other"};
  sideBySide.installResult = S_FALSE;
  EXPECT_EQ(Run(0), kActionDone);
  EXPECT_EQ(ComponentLinks(*r).InstalledByRun, 1u);
}

TEST_F(AssemblyActionsTest, AMissingManifestRecordFailsTheAssembly) {
  Record* r = Assembly(L"NoManifest", kAssemblySideBySide, kComponentInstall);
  // An id that no record has. The trace prints it as 16 hexadecimal digits, and the cache must not
  // be called without a manifest path.
  Set(*r, rec::asm9::ManifestRef, uint64_t{0x1234});
  EXPECT_EQ(Run(0), -3);
  EXPECT_EQ(Trace(0x7C02F), (std::vector<std::string>{"NoManifest|0000000000001234"}));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].classes, 0x2000u);
  EXPECT_TRUE(sideBySide.calls.empty());
}

TEST_F(AssemblyActionsTest, UnpublishingFailuresAndACacheWithoutReferences) {
  Record* failing = Assembly(L"Failing", kAssemblySideBySide, kComponentRemove);
  sideBySide.installed[Identity(L"Failing")] = {L"ProductA"};
  sideBySide.uninstallResult = static_cast<HRESULT>(0x80070005);
  EXPECT_EQ(Run(1), -3);
  // 2147942405 is 0x80070005, access denied, written as an unsigned decimal.
  EXPECT_EQ(Trace(0x7C031), (std::vector<std::string>{"Failing|Failing,version=\"1.0.0.0\"|2147942405"}));

  // A cache that refuses install references leaves the assembly in place.
  failures.clear();
  sideBySide.uninstallResult = E_NOTIMPL;
  EXPECT_EQ(Run(1), kActionDone);
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(Trace(0x7A0F0).size(), 1u);
  // E_NOTIMPL is no failure here: the record is marked as if other references kept the assembly,
  // and the entry stays.
  EXPECT_EQ(ComponentLinks(*failing).UninstallDisposition, kDispositionHasReferences);
  EXPECT_EQ(sideBySide.installed.count(Identity(L"Failing")), 1u);
}

TEST_F(AssemblyActionsTest, WithoutACacheEveryTakingPartAssemblyIsSkipped) {
  g_sideBySide = nullptr;
  g_dotNet = nullptr;
  Assembly(L"NetLib", kAssemblyDotNet, kComponentInstall);
  Assembly(L"SxsLib", kAssemblySideBySide, kComponentRemove);
  Assembly(L"Kept", kAssemblySideBySide, kComponentNoAction);

  EXPECT_EQ(Run(0), kActionDone);
  // The .NET library is there but makes no cache; the side-by-side function is missing.
  EXPECT_EQ(Trace(0x7A01B), (std::vector<std::string>{"Fusion|2147942414", "SxS|127"}));
  // Kept takes no part and so is not reported as skipped. Traces add up over the runs, so the list
  // after the second run still begins with NetLib.
  EXPECT_EQ(Trace(0x7A02A), (std::vector<std::string>{"NetLib|"}));
  EXPECT_EQ(Run(1), kActionDone);
  EXPECT_EQ(Trace(0x7A02A), (std::vector<std::string>{"NetLib|", "SxsLib|"}));
  EXPECT_FALSE(SideBySideStoreAvailable());
  EXPECT_TRUE(AssemblyCacheAvailable());  // the function is there, though its cache failed
}

TEST_F(AssemblyActionsTest, NothingTakesPartOutsideTheSequencesAndTheRollback) {
  Assembly(L"Lib", kAssemblySideBySide, kComponentInstall);
  phase = 2;
  EXPECT_EQ(Run(0), kActionDone);
  EXPECT_EQ(Run(1), kActionDone);
  EXPECT_TRUE(sideBySide.calls.empty());
}

// Before 6.0 the store is written by hand: the files in the store's folders,
// the entry with this product's reference; a second product's reference
// keeps the entry and the files, the last one takes them away.
TEST_F(AssemblyActionsTest, TheHandWrittenStoreKeepsReferencesUntilTheLastGoes) {
  // Has to be set before the first run, since the loader copies it into the state.
  g_handWritten = true;
  std::wstring root = scratch().path();
  // Both store folders point into the scratch directory, so the files copied by the test stay
  // there.
  Symbol(L"WinSxSFolder", root + L"\\WinSxS", 113);
  Symbol(L"WinSxSManifestsFolder", root + L"\\WinSxS\\Manifests", 117);
  // The process id keeps test processes running at the same time from sharing one registry entry.
  std::wstring storeKey = L"amd64_vel.legacy_" + std::to_wstring(GetCurrentProcessId());
  auto write = [&](const std::wstring& name) {
    std::wstring path = root + L"\\" + name;
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    // The content is the file's own name, two bytes a character. The handle closes on return, so
    // the file can be opened by the action.
    WriteFile(file.get(), name.data(), static_cast<DWORD>(name.size() * 2), &written, nullptr);
    return path;
  };
  Record* r = Assembly(L"Legacy", kAssemblySideBySide, kComponentInstall);
  Record* manifest = FindRecord(db(), Get(*r, rec::asm9::ManifestRef));
  // Replaces the invented path set by Assembly, because this store copies real files.
  Set(*manifest, rec::file::TargetPath, write(L"Legacy.manifest"));
  Set(*manifest, rec::file::Digest, std::vector<uint8_t>(20, 0xAB));
  Record* dll = Add(rec::file::kTag);
  Set(*dll, rec::file::TargetPath, write(L"Legacy.dll"));
  Set(*r, rec::asm9::AssemblyFiles, std::vector<uint64_t>{dll->id});
  Set(*r, rec::asm9::StoreKey, storeKey);
  Set(*r, rec::asm9::KeyToken, uint64_t{0x6595b64144ccf1df});

  EXPECT_EQ(Run(0), kActionDone);
  // The fake is still available, yet the hand-written store must bypass it.
  EXPECT_TRUE(sideBySide.calls.empty());
  std::wstring key = LR"(Software\Microsoft\Windows\CurrentVersion\SideBySide\Installations\)" + storeKey;
  auto value = [&](const std::wstring& sub, const wchar_t* name) {
    wchar_t text[300] = {};
    DWORD size = sizeof(text);
    LONG status = RegGetValueW(HKEY_LOCAL_MACHINE, (key + sub).c_str(), name, RRF_RT_ANY, nullptr, text, &size);
    // A failed read becomes its status in angle brackets, so "<2>" (file not found) stands for a
    // missing key as well as a missing value and can be compared like any text.
    return status == ERROR_SUCCESS ? std::wstring(text) : L"<" + std::to_wstring(status) + L">";
  };
  EXPECT_EQ(value(L"\\References", L"U_ProductA"), L"Orvex");
  EXPECT_EQ(value(L"", L"Identity"), Identity(L"Legacy"));
  EXPECT_EQ(value(L"", L"Codebase"), root + L"\\Legacy.manifest");
  // A null name reads the key's default value.
  EXPECT_EQ(value(L"\\Files\\0", nullptr), L"Legacy.dll");
  std::wstring storedManifest = root + L"\\WinSxS\\Manifests\\" + storeKey + L".manifest";
  // Publishing moves the record's path to the stored copy, while the Codebase value keeps the path
  // it came from.
  EXPECT_EQ(Get(*manifest, rec::file::TargetPath), storedManifest);
  EXPECT_NE(GetFileAttributesW(storedManifest.c_str()), INVALID_FILE_ATTRIBUTES);
  std::wstring storedDll = root + L"\\WinSxS\\" + storeKey + L"\\Legacy.dll";
  EXPECT_NE(GetFileAttributesW(storedDll.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(ComponentLinks(*r).InstalledByRun, 1u);

  // Another product's reference keeps it.
  HKEY references = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (key + L"\\References").c_str(), 0, KEY_SET_VALUE, &references), 0);
  // 12 bytes: five characters and the terminating zero, two bytes each.
  RegSetValueExW(references, L"U_ProductB", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"Orvex"), 12);
  RegCloseKey(references);
  ComponentLinks(*r).EffectiveAction = kComponentRemove;
  EXPECT_EQ(Run(1), kActionDone);
  // This store answers "still in use" where the cache answers "has references".
  EXPECT_EQ(ComponentLinks(*r).UninstallDisposition, kDispositionStillInUse);
  EXPECT_EQ(value(L"\\References", L"U_ProductA"), L"<2>");
  EXPECT_NE(GetFileAttributesW(storedDll.c_str()), INVALID_FILE_ATTRIBUTES);

  // The last reference takes the entry and the store's files away.
  Set(*db().product, rec::inst::ProductKeyName, std::wstring(L"ProductB"));
  // The product record now carries the name ProductB, so this run withdraws the reference written
  // by hand above, the last one.
  EXPECT_EQ(Run(1), kActionDone);
  EXPECT_EQ(ComponentLinks(*r).UninstallDisposition, kDispositionUninstalled);
  EXPECT_EQ(value(L"", L"Identity"), L"<2>");
  EXPECT_EQ(GetFileAttributesW(storedDll.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(storedManifest.c_str()), INVALID_FILE_ATTRIBUTES);
  // Clears the key if the action left it behind. A failed EXPECT does not end the test, so this
  // line is still reached after one.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
}

}  // namespace
}  // namespace vel::testing
