/*
 * Tests reading version data from real files and from blocks built in memory. The suite stamps two
 * copies of the running program with known versions once; the tests then read these shared files,
 * and they are deleted before the runtime is shut down. The cases cover the fixed part, the named
 * strings, files without version data, and the choice between product and file version for system
 * modules. Values that depend on the machine are compared only loosely or with a second call.
 */
#include "runtime/version_info.h"

#include <gtest/gtest.h>

#include "runtime/runtime_context.h"
#include "runtime/system_library.h"
#include "runtime/version_text.h"
#include "tests/runtime/log_capture.h"
#include "tests/runtime/version_resource.h"

namespace vel {
namespace {

using vel::testing::LogCapture;
using vel::testing::StampedCopy;
using vel::testing::TempPath;
using vel::testing::Utf8;
using vel::testing::VersionResource;

class VersionInfoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(RuntimeInit(), 0);
    // Product 6.2.0.0 with file 10.0.19041.1, and the two the other way round.
    lowProduct_ = TempPath(L"vel_ver_a") + L".exe";
    lowFile_ = TempPath(L"vel_ver_b") + L".exe";
    // VersionResource takes the product pair first and the file pair second, each as two 16-bit
    // numbers per word. 0x000A0000 with 0x4A610001 therefore reads 10.0.19041.1, because 0x4A61 is
    // 19041.
    ASSERT_TRUE(StampedCopy(lowProduct_, VersionResource(0x00060002, 0, 0x000A0000, 0x4A610001,
                                                         {{L"FileDescription", L"Vel test description"},
                                                          {L"ProductName", L"Vel test product"},
                                                          {L"Empty", L""}})));
    ASSERT_TRUE(StampedCopy(lowFile_, VersionResource(0x000A0000, 0x4A610001, 0x00060002, 0,
                                                      {{L"ProductName", L"Only a product"}})));
  }
  static void TearDownTestSuite() {
    DeleteFileW(lowProduct_.c_str());
    DeleteFileW(lowFile_.c_str());
    RuntimeShutdown();
  }
  // Static, because the suite set-up fills them once, before there is a fixture object.
  static std::wstring lowProduct_, lowFile_;
};
std::wstring VersionInfoTest::lowProduct_, VersionInfoTest::lowFile_;

TEST_F(VersionInfoTest, ReadsFixedPartAndStrings) {
  VersionInfo info;
  ASSERT_EQ(OpenVersionInfo(lowProduct_.c_str(), info), 0u);
  ASSERT_EQ(info.translationCount, 1u);
  // Both numbers come from the Translation entry that VersionResource writes. They match the key
  // of its string table, 040904b0, under which the named strings are stored.
  EXPECT_EQ(info.translations[0].language, 0x0409);
  EXPECT_EQ(info.translations[0].codePage, 0x04B0);
  const VS_FIXEDFILEINFO* fixed = FixedFileInfo(info);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x000A0000u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00060002u);
  ASSERT_NE(VersionString(info, L"FileDescription"), nullptr);
  EXPECT_STREQ(VersionString(info, L"FileDescription"), L"Vel test description");
  EXPECT_STREQ(VersionString(info, L"ProductName"), L"Vel test product");
  EXPECT_EQ(VersionString(info, L"Empty"), nullptr);  // an empty value counts as missing
  EXPECT_EQ(VersionString(info, L"CompanyName"), nullptr);

  // Moving keeps the translation list valid; closing empties the record.
  VersionInfo moved = std::move(info);
  EXPECT_STREQ(VersionString(moved, L"ProductName"), L"Vel test product");
  CloseVersionInfo(moved);
  EXPECT_EQ(moved.translationCount, 0u);
  // A closed record can still be asked: both lookups answer null.
  EXPECT_EQ(FixedFileInfo(moved), nullptr);
  EXPECT_EQ(VersionString(moved, L"ProductName"), nullptr);
}

TEST_F(VersionInfoTest, FileWithoutVersionResource) {
  std::wstring plain = TempPath(L"vel_ver_plain") + L".txt";
  HANDLE h = CreateFileW(plain.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(h, "no resources here", 17, &written, nullptr);
  CloseHandle(h);

  VersionInfo info;
  // Which error the system reports is left open. It only has to be nonzero, and ReadFixedVersion
  // has to report the same one for the same file.
  DWORD e = OpenVersionInfo(plain.c_str(), info);
  EXPECT_NE(e, 0u);
  VS_FIXEDFILEINFO out{};
  out.dwSignature = 1;
  EXPECT_EQ(ReadFixedVersion(plain.c_str(), out), e);
  VS_FIXEDFILEINFO zero{};
  // This form returns the structure itself and no error code, so a failure shows as a structure of
  // zeros.
  VS_FIXEDFILEINFO fixed = FileFixedVersion(plain.c_str());
  EXPECT_EQ(0, memcmp(&fixed, &zero, sizeof(zero)));
  EXPECT_EQ(OpenVersionInfo(L"", info), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(OpenVersionInfo(nullptr, info), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  DeleteFileW(plain.c_str());
}

TEST_F(VersionInfoTest, EightBitLayoutFixedPartAtByte20) {
  VersionInfo info;
  // In the 8-bit layout the key starts at byte 4 and takes 16 bytes with its terminator, so the
  // fixed part starts at 4 + 16 = 20. The wide layout has a 6-byte header and a 32-byte key, 38
  // bytes in all, padded to 40.
  info.block.assign(20 + sizeof(VS_FIXEDFILEINFO), 0);
  memcpy(info.block.data() + 4, "VS_VERSION_INFO", 16);
  VS_FIXEDFILEINFO fixed{};
  fixed.dwSignature = 0xFEEF04BD;
  fixed.dwFileVersionMS = 0x00040000;
  memcpy(info.block.data() + 20, &fixed, sizeof(fixed));
  ASSERT_NE(FixedFileInfo(info), nullptr);
  EXPECT_EQ(FixedFileInfo(info)->dwFileVersionMS, 0x00040000u);
  // A block too short for the wide layout's fixed part has none.
  info.block.assign(60, 0);
  // The wide fixed part would need 40 + 52 = 92 bytes, and the block has only 60.
  EXPECT_EQ(FixedFileInfo(info), nullptr);
}

TEST_F(VersionInfoTest, SystemModuleVersionTakesTheLargerVersion) {
  LogCapture log(L"sysver");
  // The larger version is in the file part of one copy and in the product part of the other, so
  // always taking the same part would fail for one of them.
  for (const std::wstring& path : {lowProduct_, lowFile_}) {
    uint64_t version = 0;
    ASSERT_EQ(SystemModuleVersion(path.c_str(), kLibInSystemFolder, &version), 0u);
    EXPECT_EQ(FormatVersion(version), L"10.0.19041.1");
  }
  auto lines = log.Lines(0x72004);
  ASSERT_EQ(lines.size(), 2u);
  // The trace gives the path, then the product version, then the file version, whichever of them
  // was chosen.
  EXPECT_EQ(lines[0], Utf8(lowProduct_) + "|6.2.0.0|10.0.19041.1");
  EXPECT_EQ(lines[1], Utf8(lowFile_) + "|10.0.19041.1|6.2.0.0");

  // Starts at a nonzero value, so that the zero below proves that a failed call clears the output.
  uint64_t version = 5;
  std::wstring missing = TempPath(L"vel_no_such") + L".dll";
  EXPECT_NE(SystemModuleVersion(missing.c_str(), 0, &version), 0u);
  EXPECT_EQ(version, 0u);
  auto failures = log.Lines(0x70008);
  ASSERT_EQ(failures.size(), 1u);
  // rfind with position 0 tests for a prefix. The text after the bar is not compared.
  EXPECT_EQ(failures[0].rfind(Utf8(missing) + "|", 0), 0u) << failures[0];
  EXPECT_EQ(SystemModuleVersion(L"kernel32.dll", kLibInSystemFolder, nullptr),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(VersionInfoTest, SystemKernelHasAVersion) {
  uint64_t version = 0;
  ASSERT_EQ(SystemModuleVersion(L"kernel32.dll", kLibInSystemFolder, &version), 0u);
  // The version packs four 16-bit parts with the major number on top: 10.0.19041.1 is
  // 0x000A00004A610001, and shifting by 48 leaves 10.
  EXPECT_GE(version >> 48, 5u);
  printf("kernel32.dll in the system folder: %ls\n", FormatVersion(version).c_str());
}

}  // namespace
}  // namespace vel
