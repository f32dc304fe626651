// Every package carries the final cleanup helper: the builder takes
// "VelDel.exe" from beside itself and puts it into the product's resource
// container as raw-data item 1; without it the build fails and names the file.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "builder/package_builder.h"
#include "builder/package_reader.h"
#include "builder/product_container.h"
#include "builder_test_support.h"
#include "containers/resource_container.h"
#include "runtime/runtime_context.h"
#include "tests/support/child_process.h"

namespace vel::builder {
namespace {

using testing::ScratchFolder;

const char* const kProject =
    "[product]\nname = \"Helper\"\nversion = \"1.0\"\npublisher = \"Example\"\n"
    "product_code = \"{11111111-2222-3333-4444-555555555555}\"\ndefault_folder = \"<ProgramFilesFolder>\\\\H\"\n"
    "languages = [1033]\n[[components]]\nname = \"Core\"\nfolder = \"<INSTALLDIR>\"\n"
    "[[components.files]]\nsource = \"p/**\"\n";

class CleanupHelper : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RuntimeInit(), 0);
    dir_.Write(L"project.toml", kProject);
    dir_.Write(L"p\\a.txt", "a");
  }
  void TearDown() override { RuntimeShutdown(); }
  ScratchFolder dir_;
};

TEST_F(CleanupHelper, EveryPackageCarriesVelDelAsRawItem1) {
  const std::string veldel = testing::ReadAll(vel::test::HostPathToWindows(VEL_VELDEL_EXE));
  ASSERT_GT(veldel.size(), 1024u);
  EXPECT_EQ(CleanupHelperPath().substr(CleanupHelperPath().find_last_of(L'\\') + 1), L"VelDel.exe");

  BuildOptions options;
  options.projectPath = dir_ / L"project.toml";
  options.outputPath = dir_ / L"out\\Setup.exe";
  options.runtimePath = testing::SelfPath();
  BuildReport report;
  std::wstring message;
  ASSERT_EQ(BuildPackage(options, report, message), 0u) << WideToUtf8(message);

  PackageContents c;
  ASSERT_EQ(ReadPackage(options.outputPath, {}, c, message), 0u) << WideToUtf8(message);
  ASSERT_TRUE(c.container);
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  // Language neutral: every language of the run finds it.
  ASSERT_EQ(FindResourceData(c.container.get(), kResourceRawData, 1, 0x30000 | 1031, &data, &size), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), veldel) << "byte for byte";
}

TEST_F(CleanupHelper, ABuilderWithoutVelDelBesideItFailsAndNamesIt) {
  // A copy of the builder alone in a folder of its own.
  const std::wstring builder = dir_ / L"alone\\VelBuild.exe";
  dir_.Write(L"alone\\placeholder", "");
  ASSERT_TRUE(CopyFileW(vel::test::HostPathToWindows(VEL_VELBUILD_EXE).c_str(), builder.c_str(), FALSE));

  vel::test::ChildProcess run;
  ASSERT_TRUE(run.Start(builder, L"\"" + (dir_ / L"project.toml") + L"\" -o \"" + (dir_ / L"out\\Setup.exe") +
                                     L"\" --runtime \"" + testing::SelfPath() + L"\""));
  DWORD code = 0;
  ASSERT_TRUE(run.Wait(60000, &code));
  std::string output = run.Output();
  EXPECT_NE(code, 0u) << output;
  EXPECT_NE(output.find("VelDel.exe: the final cleanup helper cannot be read"), std::string::npos) << output;
  EXPECT_EQ(GetFileAttributesW((dir_ / L"out\\Setup.exe").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace vel::builder
