#include "runtime/trace_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "runtime/runtime_context.h"

namespace vel {
namespace {

std::string ReadAll(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class TraceLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RuntimeInit(), 0);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    path_ = std::wstring(temp) + L"vel_trace_test_" + std::to_wstring(GetCurrentProcessId()) + L".log";
    DeleteFileW(path_.c_str());
    ASSERT_EQ(LogMove(path_.c_str()), 0u);
  }
  void TearDown() override {
    LogClose();
    SetTraceLanguage(0);
    RuntimeShutdown();
    DeleteFileW(path_.c_str());
  }
  std::wstring path_;
};

TEST_F(TraceLogTest, TraceArgsLineLayout) {
  SetTraceLanguage(0x0409);
  TraceArgs(0x70000, {L"A", L"B"});
  LogClose();
  std::string text = ReadAll(path_);
  ASSERT_GE(text.size(), 3u);
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  std::regex line("\n00070000\\|VLS:D0001\\|0409-[0-9A-F]{16}\\|A\\|B\n");
  EXPECT_TRUE(std::regex_search(text, line)) << text;
}

}  // namespace
}  // namespace vel
