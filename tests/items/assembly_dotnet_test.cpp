// Finding the newest .NET runtime and its fusion.dll, with the runtime's
// functions replaced: the host lists runtimes and the highest "v" version
// wins; without a host the legacy shim binds its runtime; a machine without
// any runtime leaves the .NET cache unavailable. The fusion.dll stand-in is
// a system library without CreateAssemblyCache.
#include <string>
#include <vector>

#include "items/assembly_cache.h"
#include "items/clr_host.h"
#include "tests/items/items_fixture.h"

namespace vel::testing {
namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ItemsEnvironment);

class FakeRuntime : public ClrRuntimeInfo {
 public:
  FakeRuntime(std::wstring version, std::wstring folder) : version_(std::move(version)), folder_(std::move(folder)) {}
  // Any interface id is answered with this same object and no reference is counted, so a test
  // cannot notice a wrong id here.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  // The count is a constant that never reaches zero: the tests hold these objects as locals, so a
  // release must not delete them.
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetVersionString(wchar_t* text, DWORD* length) override { return Copy(version_, text, length); }
  HRESULT STDMETHODCALLTYPE GetRuntimeDirectory(wchar_t* text, DWORD* length) override { return Copy(folder_, text, length); }
  HRESULT STDMETHODCALLTYPE IsLoaded(HANDLE, BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LoadErrorString(UINT, wchar_t*, DWORD*, LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LoadRuntimeLibrary(const wchar_t* name, HMODULE* module) override {
    // Keeps the requested name for the test to compare. The module handed back is another one, a
    // real system library, so that the loader gets a handle it can query and free.
    loaded = name;
    *module = LoadLibraryW(L"version.dll");
    return S_OK;
  }
  std::wstring loaded;

 private:
  // The length is in characters: capacity on the way in, used size with the terminator on the way
  // out. "v2.0.50727" has 10 characters, so a capacity of 10 is refused, 11 is enough, and 11 is
  // written back. A refusal leaves both the buffer and the length untouched.
  static HRESULT Copy(const std::wstring& s, wchar_t* text, DWORD* length) {
    if (*length <= s.size()) return E_OUTOFMEMORY;
    wcscpy(text, s.c_str());
    *length = static_cast<DWORD>(s.size() + 1);
    return S_OK;
  }
  std::wstring version_, folder_;
};

class FakeRuntimes : public IEnumUnknown {
 public:
  std::vector<FakeRuntime*> items;
  // Position of the enumeration. Nothing rewinds it, as Reset is not implemented, so one object
  // serves a single pass over its items.
  size_t next = 0;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // Hands out one item a call whatever number is asked for. The end is S_FALSE with a count of 0,
  // which an empty list gives on the first call. The count pointer is written without a check, so
  // callers must pass one.
  HRESULT STDMETHODCALLTYPE Next(ULONG, IUnknown** out, ULONG* fetched) override {
    if (next == items.size()) {
      *fetched = 0;
      return S_FALSE;
    }
    *out = items[next++];
    *fetched = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IEnumUnknown**) override { return E_NOTIMPL; }
};

class FakeHost : public ClrMetaHost {
 public:
  FakeRuntimes runtimes;
  // The version last asked for, stored before the lookup and therefore also set when no runtime
  // matches.
  std::wstring asked;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // Compares the whole version text with what each runtime reports itself, so the loader must pass
  // back exactly the string it got from the enumeration.
  HRESULT STDMETHODCALLTYPE GetRuntime(const wchar_t* version, REFIID, void** out) override {
    asked = version;
    for (FakeRuntime* r : runtimes.items) {
      wchar_t text[64];
      DWORD length = 64;
      r->GetVersionString(text, &length);
      if (asked == text) {
        *out = r;
        return S_OK;
      }
    }
    return E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE GetVersionFromFile(const wchar_t*, wchar_t*, DWORD*) override { return E_NOTIMPL; }
  // Lends out a member, so the host must outlive the enumerator's use.
  HRESULT STDMETHODCALLTYPE EnumerateInstalledRuntimes(IEnumUnknown** out) override {
    *out = &runtimes;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnumerateLoadedRuntimes(HANDLE, IEnumUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RequestRuntimeLoadedNotification(void*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryLegacyV2RuntimeBinding(REFIID, void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ExitProcess(INT32) override { return E_NOTIMPL; }
};

// The replaced functions are plain function pointers without a context argument; this global is
// their only way to the current test's host.
FakeHost* g_host = nullptr;

HRESULT WINAPI CreateHost(REFCLSID, REFIID, void** out) {
  *out = g_host;
  return S_OK;
}
HRESULT WINAPI BindLegacy(const wchar_t*, const wchar_t*, DWORD, REFCLSID, REFIID, void** out) {
  *out = g_host;  // any object: only its release matters
  return S_OK;
}
HRESULT WINAPI LegacyVersion(wchar_t* text, DWORD, DWORD* length) {
  // The length set below counts the terminator: 10 characters and the null make 11. The capacity
  // argument is ignored, so the caller's buffer must hold at least that many.
  wcscpy(text, L"v2.0.50727");
  *length = 11;
  return S_OK;
}
HRESULT WINAPI LegacyFolder(wchar_t* text, DWORD, DWORD* length) {
  wcscpy(text, LR"(C:\Windows\Microsoft.NET\Framework64\v2.0.50727\)");
  *length = 50;
  return S_OK;
}
HRESULT WINAPI LegacyLoad(const wchar_t*, const wchar_t*, void*, HMODULE* module) {
  *module = LoadLibraryW(L"version.dll");
  return S_OK;
}

class AssemblyDotNetTest : public ItemsTest {
 protected:
  void SetUp() override {
    ItemsTest::SetUp();
    g_host = &host;
  }
  void TearDown() override {
    // The caches go first, while the host and the base fixture are still in place.
    ReleaseAssemblyCaches();
    g_host = nullptr;
    ItemsTest::TearDown();
  }
  FakeHost host;
  AssemblyCacheState state;
};

TEST_F(AssemblyDotNetTest, TheHostsNewestRuntimeLoadsFusion) {
  FakeRuntime v2(L"v2.0.50727", LR"(C:\Windows\Microsoft.NET\Framework64\v2.0.50727\)");
  FakeRuntime v4(L"v4.0.30319", LR"(C:\Windows\Microsoft.NET\Framework64\v4.0.30319\)");
  // By number alone 9.9 would beat 4.0, so the test fails if the "v" is not required. It also
  // stands last, so taking the last entry listed would fail too.
  FakeRuntime odd(L"9.9", L"C:\\odd\\");  // no "v": not a runtime of this kind
  host.runtimes.items = {&v2, &v4, &odd};
  ShimFunctions shim;
  shim.clrCreateInstance = CreateHost;
  LoadFusionThrough(shim, state);
  EXPECT_EQ(host.asked, L"v4.0.30319");
  EXPECT_EQ(v4.loaded, L"fusion.dll");
  EXPECT_EQ(state.runtimeFolder, LR"(C:\Windows\Microsoft.NET\Framework64\v4.0.30319\)");
  // Only the two "v" versions are traced, in the order the host lists them; the odd one leaves no
  // entry.
  EXPECT_EQ(Trace(0x70011), (std::vector<std::string>{"v2.0.50727", "v4.0.30319"}));
  EXPECT_EQ(Trace(0x70021).size(), 1u);
  EXPECT_EQ(Trace(0x70012).size(), 1u);
  EXPECT_TRUE(state.fusion);
  // The stand-in has no CreateAssemblyCache: the cache stays unavailable.
  EXPECT_EQ(state.fusionCreate, nullptr);
  EXPECT_NE(state.fusionVersion, 0u);
}

TEST_F(AssemblyDotNetTest, WithoutAHostTheLegacyShimBindsItsRuntime) {
  // clrCreateInstance stays unset, which leaves the loader no host to ask and sends it to the four
  // legacy functions.
  ShimFunctions shim;
  shim.corBindToRuntimeEx = BindLegacy;
  shim.getCorVersion = LegacyVersion;
  shim.getCorSystemDirectory = LegacyFolder;
  shim.loadLibraryShim = LegacyLoad;
  LoadFusionThrough(shim, state);
  EXPECT_EQ(state.runtimeVersion, L"v2.0.50727");
  EXPECT_EQ(state.runtimeFolder, LR"(C:\Windows\Microsoft.NET\Framework64\v2.0.50727\)");
  EXPECT_EQ(Trace(0x70010), (std::vector<std::string>{"v2.0.50727"}));
  EXPECT_EQ(Trace(0x7000E).size(), 1u);
  EXPECT_TRUE(state.fusion);
}

TEST_F(AssemblyDotNetTest, NoRuntimeLeavesTheCacheUnavailable) {
  ShimFunctions shim;
  shim.clrCreateInstance = CreateHost;  // a host that lists no runtime
  LoadFusionThrough(shim, state);
  // 0x80070490 is the Win32 error 1168, "element not found", wrapped as an HRESULT.
  EXPECT_EQ(Trace(0x70013), (std::vector<std::string>{"fusion.dll|0x80070490"}));
  EXPECT_FALSE(state.fusion);
  EXPECT_TRUE(state.runtimeFolder.empty());
}

}  // namespace
}  // namespace vel::testing
