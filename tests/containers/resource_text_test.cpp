// The run's text and data lookups over an installed container.
#include "containers/resource_strings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "containers/resource_container.h"
#include "containers/resource_localized.h"
#include "runtime/runtime_context.h"
#include "runtime/trace_log.h"
#include "tests/containers/resource_test_support.h"

namespace vel {
namespace {

using test::Text;

// Checks the lookups that work on one installed container and language: text into a buffer or
// string, localized data, and extraction to a file. The fixture installs a container through
// SetRunResources and moves the log to a temporary file, and the tests call the lookups without
// passing a container. Failures are judged by the empty result or error code, and for text and
// data also by the lines read back from the log. Tests that need another language, a damaged
// container or none install it midway, and TearDown removes it again.
std::string ReadFile(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The process id keeps test programs running at the same time apart. Within one process the same
// name gives the same path, so leftovers have to be deleted by the user of the file.
std::wstring TempPath(const wchar_t* name) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + name + std::to_wstring(GetCurrentProcessId());
}

class RunTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RuntimeInit(), 0);
    log_ = TempPath(L"vel_resource_text_log_");
    // An earlier test in this process used the same path, so the file is removed before logging
    // starts and old lines cannot satisfy a later search.
    DeleteFileW(log_.c_str());
    ASSERT_EQ(LogMove(log_.c_str()), 0u);
    container_ = test::WrittenContainer({
        {6, 64, 0, Text("OK")},
        {6, 65, 0, Text("Cancel")},
        {6, 65, 1031, Text("Abbrechen")},
        {6, 300, 0, Text(std::string(5000, 'x').c_str())},
        {5, 100, 1031, "dialog-de"},
        {10, 1, 0, std::string("MZ\0\x90helper", 10)},
    });
    // A raw-data entry whose block reaches past the payload.
    broken_ = test::RawContainer({{10, {{0, 1, 0, "abcd"}}}});
    // One type record and one entry record of 8 bytes each put the data block at body offset 16.
    // Its size now claims 4096 bytes where only the 4 bytes of "abcd" follow.
    resource_layout::Put(broken_.data() + resource_layout::kContainerHeaderSize + 16, resource_layout::kDataSize,
                         0x1000);
    // Renews the checksum, so the block size is the only thing wrong with this container.
    SealWrapper(broken_.data(), broken_.size());
    SetRunResources(container_.data(), 1031);
  }
  void TearDown() override {
    // The container is uninstalled before the members holding its bytes are destroyed, and the log
    // is closed before its file is deleted.
    SetRunResources(nullptr, 0);
    LogClose();
    DeleteFileW(log_.c_str());
    RuntimeShutdown();
  }
  std::string Log() { return ReadFile(log_); }

  std::wstring log_;
  std::vector<uint8_t> container_;
  std::vector<uint8_t> broken_;
};

TEST_F(RunTextTest, LoadTextByIdOrPointer) {
  wchar_t buffer[16];
  // Points at the last element, not past it. That slot is kept for the NUL, so 15 characters fit.
  wchar_t* last = buffer + 15;
  // 1031 is 0x0407 in the low 16 bits, with 0x30000 set above it.
  EXPECT_EQ(RunLanguageArgument(), 0x30407u);
  wchar_t* end = LoadText(65, buffer, last);
  EXPECT_STREQ(buffer, L"Abbrechen");
  EXPECT_EQ(end, buffer + 9);
  // The return value points at the terminating NUL, so stepping back by the text length reaches
  // the start only if the length is right too.
  EXPECT_STREQ(LoadText(64, buffer, last) - 2, L"OK");  // no German entry: the default

  const wchar_t* text = L"a given text, longer than the buffer";
  // The same parameter takes an id or the address of a text. A text that is too long is cut to 15
  // characters, and the end is then the last slot.
  end = LoadText(reinterpret_cast<uintptr_t>(text), buffer, last);
  EXPECT_EQ(end, last);
  EXPECT_EQ(std::wstring(buffer), std::wstring(text, 15));

  buffer[0] = L'x';
  EXPECT_EQ(LoadText(0, buffer, last), buffer);
  EXPECT_STREQ(buffer, L"");
  EXPECT_EQ(Log().find("00070032"), std::string::npos);  // 0 is no failure

  SetRunResources(container_.data(), 1036);
  // 1036 has no entry for id 65, so the neutral text is used and not the German one.
  EXPECT_STREQ(LoadText(65, buffer, last) - 6, L"Cancel");
}

TEST_F(RunTextTest, LoadTextFailureIsTracedAndEmpty) {
  // The old content shows that a failure really writes an empty string.
  wchar_t buffer[16] = L"stale";
  EXPECT_EQ(LoadText(999, buffer, buffer + 15), buffer);
  EXPECT_STREQ(buffer, L"");
  SetRunResources(nullptr, 1031);
  wcscpy(buffer, L"stale");
  EXPECT_EQ(LoadText(65, buffer, buffer + 15), buffer);  // no container: 87
  EXPECT_STREQ(buffer, L"");
  LogClose();
  const std::string log = Log();
  EXPECT_NE(log.find("00070032|VLS:D0051|"), std::string::npos) << log;
  // 1814 is ERROR_RESOURCE_NAME_NOT_FOUND. The id is logged in decimal and the language in hex,
  // without the bits above the low 16.
  EXPECT_NE(log.find("|999|0x0407|1814\n"), std::string::npos) << log;
  EXPECT_NE(log.find("|65|0x0407|87\n"), std::string::npos) << log;
}

TEST_F(RunTextTest, LoadRunStringHasNoLengthLimit) {
  EXPECT_EQ(LoadRunString(65), L"Abbrechen");
  EXPECT_EQ(LoadRunString(300), std::wstring(5000, L'x'));
  EXPECT_EQ(LoadRunString(0), L"");
  EXPECT_EQ(LoadRunString(999), L"");
}

TEST_F(RunTextTest, LoadLocalizedData) {
  uint32_t size = 0;
  HMODULE module = nullptr;
  const uint8_t* data = LoadLocalizedData(5, 100, &size, &module);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), "dialog-de");
  EXPECT_EQ(module, GetModuleHandleW(nullptr));

  SetRunResources(container_.data(), 1036);  // the dialog exists only in German
  // Falling back ends at the neutral language and does not pick some other one. Type and id do
  // exist, so the log shows 1815, ERROR_RESOURCE_LANG_NOT_FOUND, and not 1814.
  EXPECT_EQ(LoadLocalizedData(5, 100, &size, &module), nullptr);
  LogClose();
  const std::string log = Log();
  EXPECT_NE(log.find("00070033|"), std::string::npos) << log;
  EXPECT_NE(log.find("|0x040C|"), std::string::npos) << log;
  EXPECT_NE(log.find("|1815\n"), std::string::npos) << log;
}

TEST_F(RunTextTest, ExtractResourceFile) {
  const std::wstring path = TempPath(L"vel_extract_");
  EXPECT_EQ(ExtractResourceFile(1, path.c_str()), 0u);
  EXPECT_EQ(ReadFile(path), std::string("MZ\0\x90helper", 10));
  // Replaces an existing file.
  EXPECT_EQ(ExtractResourceFile(1, path.c_str()), 0u);
  EXPECT_EQ(ReadFile(path).size(), 10u);
  // Removed so that the attribute checks below can show that a failed extraction leaves no file
  // behind.
  DeleteFileW(path.c_str());

  EXPECT_EQ(ExtractResourceFile(2, path.c_str()), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(ExtractResourceFile(1, (path + L"\\no\\such\\folder\\file").c_str()), DWORD(ERROR_PATH_NOT_FOUND));

  SetRunResources(broken_.data(), 0);
  // The entry is there, but its block reaches past the payload, so it counts as not found and
  // nothing is written.
  EXPECT_EQ(ExtractResourceFile(1, path.c_str()), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
  SetRunResources(nullptr, 0);
  EXPECT_EQ(ExtractResourceFile(1, path.c_str()), DWORD(ERROR_INVALID_PARAMETER));
}

}  // namespace
}  // namespace vel
