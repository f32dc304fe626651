// Downloads without a server: the user-agent text, the splitting of
// addresses, and a209 over file addresses (whether a transfer is needed, the
// read-only target, an unknown scheme, the replacement of the target only
// when complete, cancellation, the signature check, commit and rollback).
// The transfers over HTTP, HTTPS and FTP run against servers of their own in
// the end-to-end test downloads_test.sh.
#include <gtest/gtest.h>

#include "containers/record_types.h"
#include "external/download_file.h"
#include "external/download_remote.h"
#include "external/program_actions.h"
#include "external/user_agent.h"
#include "tests/items/items_fixture.h"
#include "variables/symbols.h"

namespace vel::testing {
namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ItemsEnvironment);

UserAgentFacts Facts() {
  UserAgentFacts f;
  f.engineMajor = 11, f.engineMinor = 2;
  f.windowsMajor = 6, f.windowsMinor = 1, f.windowsBuild = 7601;
  f.application = L"Demo 1.2";
  f.date = L"20261219", f.time = L"203005";
  f.processId = 4242;
  f.random1 = 0x12345678, f.random2 = 0x00020003;
  return f;
}

TEST(UserAgent, PlaceholdersAndTheirEdges) {
  struct Case {
    const wchar_t* format;
    uint32_t engine;
    const wchar_t* expected;
  } cases[] = {
      {L"X/%%%Q", 11, L"X/%Q"},
      {L"%M %I", 8, L"4.0 8.2"},
      {L"%M %I", 9, L"5.0 9.2"},
      {L"%E", 0, L"0.0"},   {L"%E", 5, L"3.0"},  {L"%E", 8, L"4.0"},  {L"%E", 9, L"5.0"},
      {L"%E", 10, L"6.0"},  {L"%E", 11, L"7.0"}, {L"%E", 14, L"7.0"},
      {L"NT %W.%B", 11, L"NT 6.1.7601"},
      {L"%A|%D|%T|%P", 11, L"Demo 1.2|20261219|203005|4242"},
      {L"%R %V", 11, L"17484 2.3"},  // 0x1234 ^ 0x5678, then high.low
      {L"end%", 11, L"end"},
      {L"%@", 9, L"Mozilla/5.0 (compatible; MSIE 9.2; Windows NT 6.1; Trident/5.0)"},
  };
  for (const Case& c : cases) {
    UserAgentFacts f = Facts();
    f.engineMajor = c.engine;
    EXPECT_EQ(FormatUserAgent(c.format, f), c.expected) << Utf8(c.format);
  }
  UserAgentFacts withSystem = Facts();
  withSystem.systemAgent = L"System/1.0";
  EXPECT_EQ(FormatUserAgent(L"%@ (setup)", withSystem), L"System/1.0 (setup)");
  EXPECT_EQ(FormatUserAgent(std::wstring(300, L'a'), Facts()).size(), kUserAgentMaxChars);
  EXPECT_EQ(FormatUserAgent(L"%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A", Facts()).size(),
            kUserAgentMaxChars);
  const std::wstring built = BuildUserAgent(L"");
  EXPECT_EQ(built.rfind(L"Mozilla/", 0), 0u) << Utf8(built);
  EXPECT_NE(built.find(L"Trident/"), std::wstring::npos) << Utf8(built);
}

// A scheme whose default port is the system's business.
constexpr uint16_t kAnyPort = 0xFFFF;

TEST(DownloadAddress, SchemesPortsAndObjects) {
  struct Case {
    const wchar_t* address;
    AddressScheme scheme;
    const wchar_t* host;
    uint16_t port;
    const wchar_t* object;
  } cases[] = {
      {L"http://example.com:8080/a/b.exe?x=1", AddressScheme::kHttp, L"example.com", 8080, L"/a/b.exe?x=1"},
      {L"https://user:secret@example.com/p.vez", AddressScheme::kHttps, L"example.com", 443, L"/p.vez"},
      {L"ftp://127.0.0.1:2121/dir/f.bin", AddressScheme::kFtp, L"127.0.0.1", 2121, L"/dir/f.bin"},
      {L"file:///C:/dir/a%20b.txt", AddressScheme::kFile, L"", 0, L"C:\\dir\\a b.txt"},
      {L"gopher://127.0.0.1/x", AddressScheme::kOther, L"127.0.0.1", kAnyPort, L"/x"},
  };
  for (const Case& c : cases) {
    AddressParts parts;
    ASSERT_EQ(SplitAddress(c.address, parts), 0u) << Utf8(c.address);
    EXPECT_EQ(parts.scheme, c.scheme) << Utf8(c.address);
    EXPECT_EQ(parts.host, c.host) << Utf8(c.address);
    if (c.port != kAnyPort) EXPECT_EQ(parts.port, c.port) << Utf8(c.address);
    EXPECT_EQ(parts.object, c.object) << Utf8(c.address);
  }
  AddressParts parts;
  EXPECT_EQ(SplitAddress(L"https://user:secret@example.com/p.vez", parts), 0u);
  EXPECT_EQ(parts.user, L"user");
  EXPECT_EQ(parts.password, L"secret");
  for (const wchar_t* bad : {L"not an address", L"http//missing-colon/x", L""})
    EXPECT_NE(SplitAddress(bad, parts), 0u) << Utf8(bad);
}

class DownloadActionTest : public ItemsTest {
 protected:
  void SetUp() override {
    ItemsTest::SetUp();
    Symbol(L"LastExitCode", L"", kSymbolLastExitCode);
    Symbol(L"LastStatusCode", L"", kSymbolLastStatusCode);
    Symbol(L"VlsUserAgent", L"Mozilla/%M (compatible; MSIE %I; Windows NT %W)", kSymbolUserAgent);
    EngineHost().pumpMessages = [] {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    };
    for (const ActionBinding& binding : ExternalActionBindings()) Bind(binding.tag, binding.table);
    remote_ = scratch().Write(L"remote.bin", Content());
    CreateDirectoryW((scratch() / L"sub").c_str(), nullptr);
    target_ = scratch() / L"sub\\target.bin";
  }

  static std::string Content() {
    std::string bytes;
    for (int i = 0; i < 40000; ++i) bytes.push_back(static_cast<char>(i * 7));
    return bytes;
  }
  static std::wstring FileAddress(const std::wstring& path) {
    std::wstring address = L"file:///" + path;
    for (wchar_t& c : address)
      if (c == L'\\') c = L'/';
    return address;
  }

  Record* Download(const std::wstring& address, uint32_t flags, uint32_t actionFlags = 0) {
    Record* action = Add(rec::a209::kTag);
    Set(*action, rec::a000::Name, std::wstring(L"Fetch"));
    Set(*action, rec::a000::ActionFlags, actionFlags);
    Set(*action, rec::a209::DownloadFlags, flags);
    Set(*action, rec::a209::Address, address);
    Set(*action, rec::a209::TargetFile, target_);
    return action;
  }
  // Runs the action; the value of LastExitCode.
  std::wstring Run(Record& action) {
    EXPECT_EQ(HandlersOf(action)->Execute(action, db(), nullptr), kActionDone);
    return ExpandedSymbol(db(), kSymbolLastExitCode);
  }
  std::wstring Status() { return ExpandedSymbol(db(), kSymbolLastStatusCode); }
  void SetTime(const std::wstring& path, int64_t secondsFromNow) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t{{now.dwLowDateTime, now.dwHighDateTime}};
    t.QuadPart += secondsFromNow * 10000000LL;
    FILETIME when{t.LowPart, t.HighPart};
    HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SetFileTime(h, nullptr, nullptr, &when);
    CloseHandle(h);
  }
  bool TempLeft() const { return GetFileAttributesW((target_ + L".tmp").c_str()) != INVALID_FILE_ATTRIBUTES; }

  std::wstring remote_, target_;
};

TEST_F(DownloadActionTest, AFileAddressIsTransferredIntoTheTargetAndRolledBack) {
  Record* action = Download(FileAddress(remote_), 0);
  EXPECT_EQ(Run(*action), L"0");
  EXPECT_EQ(Status(), L"200");
  EXPECT_TRUE(ReadAll(target_) == Content());
  EXPECT_FALSE(TempLeft());
  ASSERT_EQ(Trace(0x74034).size(), 1u);
  EXPECT_NE(Trace(0x74034)[0].find("|0|200"), std::string::npos) << Trace(0x74034)[0];
  HandlersOf(*action)->Commit(*action, db(), nullptr);
  EXPECT_TRUE(ReadAll(target_) == Content()) << "kept: not marked temporary";
  HandlersOf(*action)->Rollback(*action, db(), nullptr);
  EXPECT_EQ(ReadAll(target_), "<missing>");
  EXPECT_EQ(Trace(0x74037).size(), 1u);
}

TEST_F(DownloadActionTest, ATemporaryDownloadGoesWhenTheRunIsCommitted) {
  Record* action = Download(FileAddress(remote_), 0x10);
  EXPECT_EQ(Run(*action), L"0");
  HandlersOf(*action)->Commit(*action, db(), nullptr);
  EXPECT_EQ(ReadAll(target_), "<missing>");
  EXPECT_EQ(Trace(0x74036).size(), 1u);
}

TEST_F(DownloadActionTest, AnExistingTargetDecidesWhetherToTransfer) {
  struct Case {
    const char* name;
    uint32_t flags;
    int64_t remoteAge;  // seconds from now of the remote file's time
    bool replaced;
  } cases[] = {
      {"no flag: kept without a connection", 0, -10, false},
      {"newer only, remote older", 0x20, -100000, false},
      {"newer only, remote newer", 0x20, 100000, true},
      {"always", 0x40, -100000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch().Write(L"sub\\target.bin", "old");
    SetTime(target_, 0);
    SetTime(remote_, c.remoteAge);
    Record* action = Download(FileAddress(remote_), c.flags);
    EXPECT_EQ(Run(*action), L"0");
    EXPECT_EQ(Status(), L"200");
    EXPECT_TRUE(ReadAll(target_) == (c.replaced ? Content() : "old"));
    // Nothing it did not write is taken away by the rollback.
    HandlersOf(*action)->Rollback(*action, db(), nullptr);
    EXPECT_EQ(ReadAll(target_) == "<missing>", c.replaced);
  }
  // Without flags the remote side is not even looked at.
  scratch().Write(L"sub\\target.bin", "old");
  EXPECT_EQ(Run(*Download(L"http://127.0.0.1:1/none", 0)), L"0");
  EXPECT_EQ(ReadAll(target_), "old");
}

TEST_F(DownloadActionTest, RefusalsLeaveTheTargetAndNoTemporaryFile) {
  const std::wstring missing = FileAddress(scratch() / L"absent.bin");
  struct Case {
    const char* name;
    std::wstring address;
    uint32_t flags;
    bool readOnly;
    const wchar_t* exitCode;
  } cases[] = {
      {"read-only target", FileAddress(remote_), 0x40, true, L"5"},
      {"read-only target may be replaced", FileAddress(remote_), 0x40 | 0x80, true, L"0"},
      {"unknown scheme", L"gopher://127.0.0.1/x", 0x40, false, L"87"},
      {"missing remote file", missing, 0x40, false, L"2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring written = scratch().Write(L"sub\\target.bin", "old");
    if (c.readOnly) SetFileAttributesW(written.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(Run(*Download(c.address, c.flags)), c.exitCode);
    EXPECT_TRUE(ReadAll(target_) == (std::wstring(c.exitCode) == L"0" ? Content() : "old"));
    EXPECT_FALSE(TempLeft());
    SetFileAttributesW(target_.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

TEST_F(DownloadActionTest, ACancelledRunEndsTheTransferWithTheOldTargetKept) {
  scratch().Write(L"sub\\target.bin", "old");
  installStatus = -2;
  EXPECT_EQ(Run(*Download(FileAddress(remote_), 0x40)), L"1223");
  EXPECT_EQ(ReadAll(target_), "old");
  EXPECT_FALSE(TempLeft());
}

TEST_F(DownloadActionTest, AnUnsignedFileIsRefusedWhenASignatureIsRequired) {
  for (uint32_t mode : {1u, 2u}) {
    SCOPED_TRACE(mode);
    const std::wstring code = Run(*Download(FileAddress(remote_), 0x40 | mode));
    EXPECT_NE(code, L"0");
    EXPECT_EQ(ReadAll(target_), "<missing>") << "the refused file is deleted";
  }
  EXPECT_EQ(Trace(0x72045).size(), 2u);
  EXPECT_EQ(Trace(0x74035).size(), 2u);
  EXPECT_EQ(Run(*Download(FileAddress(remote_), 0x40 | 3)), L"0") << "mode 3 tests nothing";
}

TEST_F(DownloadActionTest, AHiddenAddressStaysOutOfTheLog) {
  Run(*Download(FileAddress(remote_) + L"?token=s3cret", 0x40, 0x80));
  ASSERT_EQ(Trace(0x74034).size(), 1u);
  EXPECT_NE(Trace(0x74034)[0].find("*HIDDEN*"), std::string::npos);
  for (uint32_t code : {0x74034u, 0x70005u})
    for (const std::string& line : Trace(code)) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

}  // namespace
}  // namespace vel::testing
