// Setup.exe end to end: the environment step leaves its system facts in the
// trace log (edition and CPU bits, elevation, the OS version block, screen).
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/setup/setup_log_finder.h"
#include "tests/setup/setup_test_support.h"
#include "tests/support/child_process.h"

namespace vel {
namespace {

using test::TraceFields;

// Setup.exe of the same build: the test programs live in tests/, the
// product's programs in bin/.
std::wstring SetupPath() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path = self;
  path.resize(path.find_last_of(L"\\/"));
  path.resize(path.find_last_of(L"\\/") + 1);
  return path + L"bin\\Setup.exe";
}

size_t LineAt(const std::string& log, const char* code) { return log.find(std::string("\n") + code + "|"); }

TEST(EnvironmentTraceTest, SystemFactsReachTheLog) {
  ASSERT_NE(GetFileAttributesW(SetupPath().c_str()), INVALID_FILE_ATTRIBUTES) << test::Utf8(SetupPath());
  std::wstring marker = test::UniqueMarker();
  test::ChildProcess child;
  ASSERT_TRUE(child.Start(SetupPath(), L"/q2 " + marker));
  DWORD code = 0;
  ASSERT_TRUE(child.Wait(60000, &code)) << "Setup.exe did not end";
  EXPECT_EQ(code, 3u);  // no setup data to load
  std::wstring logPath = test::FindSetupLog(marker);
  ASSERT_FALSE(logPath.empty());
  std::string log = test::ReadShared(logPath);
  DeleteFileW(logPath.c_str());

  std::smatch m;
  // Edition code, native CPU bit and the supported CPU bits (x64 always).
  std::string cpu = TraceFields(log, "0007003C");
  ASSERT_TRUE(std::regex_match(cpu, m, std::regex("0x([0-9A-F]{8})\\|0x([0-9A-F]{8})\\|0x([0-9A-F]{8})"))) << log;
  const unsigned long osKind = std::stoul(m[1].str(), nullptr, 16);
  const unsigned long active = std::stoul(m[2].str(), nullptr, 16);
  const unsigned long supported = std::stoul(m[3].str(), nullptr, 16);
  EXPECT_TRUE(active == 0x1 || active == 0x100 || active == 0x200) << cpu;
  EXPECT_TRUE(supported & 0x100) << cpu;
  EXPECT_TRUE(supported & active) << cpu;
  EXPECT_EQ(supported & ~0x301ul, 0u) << cpu;

  // Elevation classification and the administrator flag.
  EXPECT_TRUE(std::regex_match(TraceFields(log, "0007003D"), std::regex("[123]\\|[01]"))) << log;

  // The OS version block, the edition again, Server Core and 1.
  std::string os = TraceFields(log, "00072000");
  ASSERT_TRUE(std::regex_match(
      os, m,
      std::regex("2\\|(\\d+)\\|\\d+\\|(\\d+)\\|[^|]*\\|\\d+\\|\\d+\\|[0-3]\\|0x[0-9A-F]{4}\\|0x([0-9A-F]{8})\\|([01])\\|1")))
      << log;
  EXPECT_GE(std::stoul(m[1].str()), 6u) << os;
  EXPECT_GT(std::stoul(m[2].str()), 0u) << os;
  EXPECT_EQ(std::stoul(m[3].str(), nullptr, 16), osKind) << os;
  const bool serverCore = osKind == 12 || osKind == 13 || osKind == 14 || osKind == 29;
  EXPECT_EQ(m[4].str(), serverCore ? "1" : "0") << os;

  // Screen width, height, resolution, colour depth and scale.
  std::string screen = TraceFields(log, "00072063");
  ASSERT_TRUE(std::regex_match(screen, m, std::regex("(\\d+)\\|(\\d+)\\|(\\d+)\\|(\\d+)\\|(\\d+)\\|(\\d+)"))) << log;
  EXPECT_GT(std::stoul(m[1].str()), 0u);
  EXPECT_GT(std::stoul(m[2].str()), 0u);
  const unsigned long dpiX = std::stoul(m[3].str());
  EXPECT_GT(dpiX, 0u);
  EXPECT_GT(std::stoul(m[4].str()), 0u);
  const unsigned long bits = std::stoul(m[5].str());
  EXPECT_TRUE(bits == 8 || bits == 16 || bits == 24 || bits == 32) << screen;
  EXPECT_EQ(std::stoul(m[6].str()), 100 * dpiX / 96) << screen;

  // In the order of the step, before the setup data is looked for.
  size_t at[] = {LineAt(log, "0007003C"), LineAt(log, "0007003D"), LineAt(log, "00072000"), LineAt(log, "00072063"),
                 LineAt(log, "0007C001")};
  for (size_t i = 1; i < 5; ++i) EXPECT_LT(at[i - 1], at[i]) << log;
  // The run-time bindings of the step show in the log, found or not.
  EXPECT_NE(log.find("|IsWow64Process2|"), std::string::npos) << log;
  EXPECT_NE(log.find("|GetMachineTypeAttributes|"), std::string::npos) << log;
  EXPECT_NE(TraceFields(log, "00072004").find("\\kernel32.dll|"), std::string::npos) << log;
}

}  // namespace
}  // namespace vel
