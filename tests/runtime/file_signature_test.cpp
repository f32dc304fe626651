/*
 * Checks that VerifyFileSignature returns nonzero for an unsigned program, a plain text file and a
 * missing file.
 */
#include "runtime/file_signature.h"

#include <gtest/gtest.h>

#include "runtime/runtime_context.h"
#include "tests/runtime/log_capture.h"

namespace vel {
namespace {

TEST(FileSignature, UnsignedFilesAreNotTrusted) {
  ASSERT_EQ(RuntimeInit(), 0);
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  // The program under test is the test itself, so signing the test binary would break this
  // expectation.
  LONG program = VerifyFileSignature(self, true);
  EXPECT_NE(program, 0);

  std::wstring text = vel::testing::TempPath(L"vel_sig") + L".txt";
  HANDLE h = CreateFileW(text.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(h, "plain text", 10, &written, nullptr);
  // Opened with share mode 0, so it must be closed before VerifyFileSignature can open it.
  CloseHandle(h);
  LONG plain = VerifyFileSignature(text.c_str(), true);
  EXPECT_NE(plain, 0);
  std::wstring missing = text + L".missing";
  EXPECT_NE(VerifyFileSignature(missing.c_str(), true), 0);
  printf("unsigned program 0x%08lX, text file 0x%08lX\n", program, plain);
  DeleteFileW(text.c_str());
  RuntimeShutdown();
}

}  // namespace
}  // namespace vel
