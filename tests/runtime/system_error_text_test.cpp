/*
 * Tests turning a Windows error code into one line of text. The text goes either into a caller's
 * buffer or into one kept in the thread's context, which is why the fixture starts the runtime.
 * Both forms must leave the last error value alone, so they can be called while an error is still
 * being handled. Codes without an explanation get a fixed text.
 */
#include "runtime/system_error_text.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/runtime_context.h"
#include "runtime/string_buffer.h"

namespace vel {
namespace {

constexpr DWORD kUnknownCode = 0x2000ABCD;  // customer range: no table knows it

class SystemErrorTextTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RuntimeInit(), 0); }
  void TearDown() override { RuntimeShutdown(); }
};

TEST_F(SystemErrorTextTest, UnknownCodeHasNoDetailsAndKeepsLastError) {
  wchar_t buffer[64];
  // An arbitrary marker: looking up a message calls system functions that can change this value.
  SetLastError(1234);
  wchar_t* end = SystemErrorText(buffer, BufferLast(buffer), kUnknownCode);
  EXPECT_EQ(GetLastError(), 1234u);
  EXPECT_STREQ(buffer, L"(no details available)");
  EXPECT_EQ(end, buffer + wcslen(buffer));
}

TEST_F(SystemErrorTextTest, KnownCodeIsOneLineWithoutTrailingBlanks) {
  wchar_t buffer[512];
  SetLastError(77);
  wchar_t* end = SystemErrorText(buffer, BufferLast(buffer), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetLastError(), 77u);
  // Building the string from the returned end also checks that pointer, since a wrong end would
  // add or lose characters.
  std::wstring text(buffer, end);
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text, kNoErrorDetails);
  // System messages can contain line breaks, which would spoil a one-line log entry.
  EXPECT_EQ(text.find_first_of(L"\r\n"), std::wstring::npos) << text;
  EXPECT_GT(text.back(), L' ') << text;

  // A short buffer receives the start of the same text, trailing blanks removed.
  for (size_t cells = 2; cells <= 12; ++cells) {
    wchar_t small[12];
    // With a size of n cells, n - 1 characters fit. The cut can fall just after a blank: if the
    // text began "File not", six cells would receive "File " and must return "File".
    wchar_t* smallEnd = SystemErrorText(small, small + cells - 1, ERROR_FILE_NOT_FOUND);
    std::wstring start = text.substr(0, cells - 1);
    while (!start.empty() && start.back() <= L' ') start.pop_back();
    EXPECT_EQ(std::wstring(small), start);
    EXPECT_EQ(smallEnd, small + start.size());
  }
}

// WinINet's codes are explained by its own message table, which is used only
// once the library is loaded anyway.
TEST_F(SystemErrorTextTest, LibraryTablesOnlyWhenAlreadyLoaded) {
  constexpr DWORD kInternetTimeout = 12002;
  // A precondition: the test proves nothing if something in this process has already loaded the
  // library.
  ASSERT_EQ(GetModuleHandleW(L"wininet.dll"), nullptr);
  wchar_t before[256];
  SystemErrorText(before, BufferLast(before), kInternetTimeout);
  EXPECT_EQ(GetModuleHandleW(L"wininet.dll"), nullptr);  // not loaded to explain an error
  EXPECT_STREQ(before, kNoErrorDetails);
  HMODULE wininet = LoadLibraryW(L"wininet.dll");
  ASSERT_NE(wininet, nullptr);
  wchar_t after[256];
  SystemErrorText(after, BufferLast(after), kInternetTimeout);
  // The text was copied into the local array, so the library can be released before the checks.
  FreeLibrary(wininet);
  EXPECT_STRNE(after, kNoErrorDetails);
  EXPECT_NE(after[0], L'\0');
}

TEST_F(SystemErrorTextTest, EmptyOrInvalidBufferIsLeftAlone) {
  wchar_t buffer[2] = {L'x', L'x'};
  // One cell could hold only a terminator, and unlike CopyText this function does not write even
  // that.
  EXPECT_EQ(SystemErrorText(buffer, buffer, 2), buffer);
  EXPECT_EQ(SystemErrorText(buffer + 1, buffer, 2), buffer + 1);
  EXPECT_EQ(SystemErrorText(nullptr, buffer, 2), nullptr);
  EXPECT_EQ(buffer[0], L'x');
}

TEST_F(SystemErrorTextTest, ThreadBufferForm) {
  SetLastError(5);
  const wchar_t* text = SystemErrorText(kUnknownCode);
  EXPECT_EQ(GetLastError(), 5u);
  // The result points into the calling thread's context, so it must be used before the runtime is
  // shut down.
  EXPECT_EQ(text, CurrentThreadContext()->errorText);
  EXPECT_STREQ(text, L"(no details available)");
}

}  // namespace
}  // namespace vel
