// The environment step of the start-up inside the test process: the rules
// that turn system facts into SetupState fields, and the step as a whole.
#include <gtest/gtest.h>

#include <regex>

#include "runtime/os_version.h"
#include "runtime/system_library.h"
#include "runtime/token.h"
#include "setup/cpu_facts.h"
#include "setup/init_environment.h"
#include "setup/screen_facts.h"
#include "setup/shutdown.h"
#include "containers/resource_container.h"
#include "containers/resource_load.h"
#include "containers/resource_strings.h"
#include "containers/resource_writer.h"
#include "tests/ui/image_test_support.h"
#include "ui/display_facts.h"
#include "tests/setup/setup_test_support.h"

namespace vel {
namespace {

using test::TraceFields;

// Checks the processor bits, where 0x1 is x86, 0x100 is x64 and 0x200 is ARM64. The active value
// names one processor, or none if it is unknown; the supported value combines all that can run
// programs.
TEST(CpuFactsTest, SupportedAndActiveBits) {
  const uint32_t user = 0x1, kernel = 0x2, wow64 = 0x4;
  // The three attributes at the end of a row belong to x86, x64 and ARM64 in this order. In the
  // ARM64 row they are wow64, user and user with kernel, and each of these counts, so the
  // supported value is 0x1 + 0x100 + 0x200 = 0x301. An attribute of kernel alone adds nothing.
  // Fields left out of a row keep their defaults.
  const struct {
    const char* what;
    CpuFacts facts;
    uint32_t active, supported;
  } cases[] = {
      {"x64 system, nothing newer", {PROCESSOR_ARCHITECTURE_AMD64, PROCESSOR_ARCHITECTURE_AMD64}, 0x100, 0x100},
      {"x64 system with x86 guests",
       {PROCESSOR_ARCHITECTURE_AMD64, PROCESSOR_ARCHITECTURE_AMD64, true, IMAGE_FILE_MACHINE_AMD64, true,
        {wow64, user | kernel, 0}},
       0x100, 0x101},
      {"ARM64 system running x64 code",
       {PROCESSOR_ARCHITECTURE_AMD64, PROCESSOR_ARCHITECTURE_ARM64, true, IMAGE_FILE_MACHINE_ARM64, true,
        {wow64, user, user | kernel}},
       0x200, 0x301},
      {"native machine of the process only", {PROCESSOR_ARCHITECTURE_AMD64, PROCESSOR_ARCHITECTURE_AMD64, true,
                                              IMAGE_FILE_MACHINE_ARM64},
       0x100, 0x300},
      {"kernel-only machine types do not count",
       {PROCESSOR_ARCHITECTURE_AMD64, PROCESSOR_ARCHITECTURE_AMD64, false, 0, true, {kernel, 0, kernel}},
       0x100, 0x100},
      {"unknown architecture", {PROCESSOR_ARCHITECTURE_UNKNOWN, PROCESSOR_ARCHITECTURE_UNKNOWN}, 0, 0x100},
      {"x86 architecture", {PROCESSOR_ARCHITECTURE_INTEL, PROCESSOR_ARCHITECTURE_INTEL}, 0x1, 0x101},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ActiveCpuOf(c.facts), c.active) << c.what;
    EXPECT_EQ(SupportedCpusOf(c.facts), c.supported) << c.what;
  }
}

TEST(ScreenFactsTest, ScalePercent) {
  // 96 dots per inch is 100 percent, so 120 gives 120 * 100 / 96 = 125.
  EXPECT_EQ(ScalePercentOf(96), 100u);
  EXPECT_EQ(ScalePercentOf(120), 125u);
  EXPECT_EQ(ScalePercentOf(144), 150u);
  EXPECT_EQ(ScalePercentOf(192), 200u);
  // A resolution of 0 counts as unscaled, not as a scale of 0.
  EXPECT_EQ(ScalePercentOf(0), 100u);
  // A record that nothing has filled already describes a usable screen.
  ScreenFacts defaults;
  EXPECT_EQ(defaults.width, 1024u);
  EXPECT_EQ(defaults.height, 768u);
  EXPECT_EQ(defaults.dpiX, 96u);
  EXPECT_EQ(defaults.dpiY, 96u);
  EXPECT_EQ(defaults.colorBits, 24u);
  EXPECT_EQ(defaults.scalePercent, 100u);
}

// Two conditions must hold together: the classification is full, and the user is an administrator.
// Limited, none and unknown give 0 whatever the second value says.
TEST(ElevationFieldTest, OnlyFullRightsOfAnAdministratorCount) {
  EXPECT_EQ(ElevationFieldOf(kElevationFull, true), 1u);
  EXPECT_EQ(ElevationFieldOf(kElevationFull, false), 0u);
  EXPECT_EQ(ElevationFieldOf(kElevationLimited, true), 0u);
  EXPECT_EQ(ElevationFieldOf(kElevationNone, false), 0u);
  EXPECT_EQ(ElevationFieldOf(kElevationUnknown, true), 0u);
}

using InitEnvironmentTest = test::SetupStateTest;

TEST_F(InitEnvironmentTest, FillsTheSystemFactsAndTracesThem) {
  ASSERT_TRUE(InitEnvironment());
  SetupState& state = *CurrentSetup();
  EXPECT_EQ(state.ExitCode, 0u);
  EXPECT_FALSE(state.SystemFolder.empty());
  EXPECT_EQ(SystemFolder(), state.SystemFolder);  // system libraries come from there
  // The test program has no version resource: the product keeps the banner.
  EXPECT_EQ(state.ProductName, kLibraryBanner);

  // This expects an x64 system. For x64 code on an ARM64 system the table in CpuFactsTest gives
  // the ARM64 bit as the active one.
  EXPECT_EQ(state.ActiveCpu, static_cast<uint32_t>(kCpuX64));
  EXPECT_TRUE(state.SupportedCpus & kCpuX64);
  EXPECT_GT(state.MemoryStatus.ullTotalPhys, 0u);
  EXPECT_GT(state.MemoryStatus.ullTotalVirtual, 0u);
  // These facts differ between machines, so from here on the fields are compared with what the
  // helper functions answer in the same process, or just have to be above zero.
  EXPECT_EQ(state.OsKind, OsEditionCode());
  EXPECT_EQ(state.OsIsServerCore, IsServerCoreEdition(state.OsKind) ? 1u : 0u);
  bool admin = false;
  int classification = ElevationState(&admin);
  EXPECT_EQ(state.Elevation, ElevationFieldOf(classification, admin));
  EXPECT_GT(state.ScreenWidth, 0u);
  EXPECT_GT(state.ScreenHeight, 0u);
  // The scale follows the horizontal resolution alone.
  EXPECT_EQ(state.ScalePercent, ScalePercentOf(state.DpiX));

  std::string log = Log();
  char expected[128];
  // The expected trace text is rebuilt from the fields checked above, so the log has to agree with
  // the state on whatever machine the test runs. TraceFields finds the entry by its number.
  snprintf(expected, sizeof(expected), "0x%08X|0x%08X|0x%08X", state.OsKind, state.ActiveCpu, state.SupportedCpus);
  EXPECT_EQ(TraceFields(log, "0007003C"), expected);
  snprintf(expected, sizeof(expected), "%d|%d", classification, admin ? 1 : 0);
  EXPECT_EQ(TraceFields(log, "0007003D"), expected);
  // Most of these numbers come from the runtime's version record; only the system kind and the
  // server core flag come from the state.
  const OSVERSIONINFOEXW& os = Runtime()->osVersion;
  snprintf(expected, sizeof(expected), "%lu|%lu|%lu|%lu|%s|%u|%u|%u|0x%04X|0x%08X|%u|1", os.dwPlatformId,
           os.dwMajorVersion, os.dwMinorVersion, os.dwBuildNumber, test::Utf8(os.szCSDVersion).c_str(),
           os.wServicePackMajor, os.wServicePackMinor, os.wProductType, os.wSuiteMask, state.OsKind,
           state.OsIsServerCore);
  EXPECT_EQ(TraceFields(log, "00072000"), expected);
  snprintf(expected, sizeof(expected), "%u|%u|%u|%u|%u|%u", state.ScreenWidth, state.ScreenHeight, state.DpiX,
           state.DpiY, state.ColorBits, state.ScalePercent);
  EXPECT_EQ(TraceFields(log, "00072063"), expected);
  // The version refresh read the system folder's kernel32.dll.
  EXPECT_NE(TraceFields(log, "00072004").find("kernel32.dll|"), std::string::npos) << log;
}

// The user interface gets the screen's facts, and the state images come from
// the container's bitmap for this display; the shutdown takes both back.
TEST_F(InitEnvironmentTest, HandsTheDisplayToTheUserInterfaceWithTheStateImages) {
  ResourceContainerWriter writer;
  // A strip of 160 by 16 pixels is ten squares of 16. The first column of each square is magenta
  // and the rest is a nearly black colour.
  const std::string strip = test::Dib24(160, 16, [](int x, int) { return x % 16 ? RGB(1, 2, 3) : RGB(255, 0, 255); });
  // All six ids get the same strip, so the test does not depend on which of them is chosen for
  // this display.
  for (uint16_t id = 1; id <= 6; ++id)
    ASSERT_EQ(writer.Add(kResourceBitmap, id, 0, reinterpret_cast<const uint8_t*>(strip.data()), strip.size()), 0u);
  std::vector<uint8_t> container;
  ASSERT_EQ(writer.Build(&container), 0u);
  // As the start-up loads it: the process records own the run's container.
  ASSERT_EQ(LoadResourceContainerFromMemory(container.data(), container.size(), &SetupRecords().container), 0u);
  // The pointer comes from the process records and not from the local vector, so it follows the
  // container that the records own.
  SetRunResources(SetupRecords().container.get(), 0x0409);

  ASSERT_TRUE(InitEnvironment());
  SetupState& state = *CurrentSetup();
  // The user interface holds its own copy of the screen's facts, which has to agree with the state
  // after the step.
  EXPECT_EQ(UiDisplay().dpiX, state.DpiX);
  EXPECT_EQ(UiDisplay().dpiY, state.DpiY);
  EXPECT_EQ(UiDisplay().colorBits, state.ColorBits);
  EXPECT_EQ(UiDisplay().scalePercent, state.ScalePercent);
  ASSERT_NE(state.StateImageList, nullptr);
  // Both places hold the same image list handle, so it has to be deleted once and cleared in both.
  EXPECT_EQ(UiDisplay().stateImages, state.StateImageList);
  // One image for each square of the strip: 160 / 16 = 10.
  EXPECT_EQ(ImageList_GetImageCount(state.StateImageList), 10);
  EXPECT_NE(UiDisplay().deleteAtEnd, nullptr);

  // Called here and not left to the fixture, so that its effect can be checked. The state record
  // itself can still be read afterwards, and neither it nor the user interface keeps the handle of
  // the deleted list.
  ShutdownSetup();
  EXPECT_EQ(state.StateImageList, nullptr);
  EXPECT_EQ(UiDisplay().stateImages, nullptr);
  EXPECT_EQ(UiDisplay().deleteAtEnd, nullptr);
}

}  // namespace
}  // namespace vel
