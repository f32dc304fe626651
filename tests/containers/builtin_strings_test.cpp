// The built-in string table as linked into every program of the library.
#include "containers/builtin_strings.h"

#include <gtest/gtest.h>

#include <string>

#include "containers/resource_container.h"
#include "containers/resource_load.h"
#include "containers/resource_strings.h"
#include "runtime/runtime_context.h"

namespace vel {
namespace {

class BuiltinStringsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RuntimeInit(), 0);
    ASSERT_EQ(LoadResourceContainer(nullptr, kResourceContainerId, &block_), 0u);
  }
  void TearDown() override {
    SetRunResources(nullptr, 0);
    block_.reset();
    RuntimeShutdown();
  }
  std::wstring Load(uint16_t id, uint32_t language) {
    wchar_t buffer[2048];
    DWORD error = LoadResourceString(block_.get(), id, language, buffer, 2048);
    EXPECT_EQ(error, 0u) << "id " << id << " language " << std::hex << language;
    return buffer;
  }
  ResourceContainerBlock block_;
};

TEST_F(BuiltinStringsTest, LinkedProgramFindsCommandLineHelp) {
  EXPECT_EQ(Load(kStringCommandLineHelp, 0x0409 | kLanguageFallbacks),
            L"Common command line options (use /help for online docs):\r\n\r\n"
            L"/b0\tDo not reboot (/b2 to force reboot)\r\n/f\tForce installation even if errors occur\r\n"
            L"/q\tQuiet installation (/q2 for no GUI at all)\r\n\r\n%s");
}

}  // namespace
}  // namespace vel
