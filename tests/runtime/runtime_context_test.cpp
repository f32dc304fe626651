/*
 * Checks the life cycle of the process-wide runtime context and what it holds once started.
 * RuntimeInit and RuntimeShutdown count references, so each test balances its calls; the first one
 * even asserts that no context exists when it begins. The remaining tests cover the per-thread
 * context, the indexed locks and the code pages used when output is redirected.
 */
#include "runtime/runtime_context.h"

#include <gtest/gtest.h>

namespace vel {
namespace {

TEST(RuntimeContextTest, NestedInitAndShutdown) {
  ASSERT_EQ(Runtime(), nullptr);
  ASSERT_EQ(RuntimeInit(), 0);
  RuntimeContext* context = Runtime();
  ASSERT_NE(context, nullptr);
  // A second start succeeds and adds a reference; the same context object stays in place.
  EXPECT_EQ(RuntimeInit(), 0);
  EXPECT_EQ(Runtime(), context);
  RuntimeShutdown();
  EXPECT_EQ(Runtime(), context);  // one reference left
  RuntimeShutdown();
  EXPECT_EQ(Runtime(), nullptr);
  EXPECT_EQ(CurrentThreadContext(), nullptr);
  RuntimeShutdown();  // unbalanced: harmless
}

TEST(RuntimeContextTest, ContextFields) {
  ASSERT_EQ(RuntimeInit(), 0);
  RuntimeContext* context = Runtime();
  EXPECT_EQ(context->module, GetModuleHandleW(nullptr));
  ASSERT_NE(context->imageHeaders, nullptr);
  EXPECT_EQ(context->imageHeaders->Signature, IMAGE_NT_SIGNATURE);
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  EXPECT_EQ(context->executablePath, path);
  // These two names are the test executable's file name without its extension, so renaming the
  // build target breaks them.
  EXPECT_EQ(ExecutableBaseName(), L"test_runtime_runtime_context");
  EXPECT_EQ(ExecutableBaseNameAnsi(), "test_runtime_runtime_context");
  // Holds only while the test program is linked as a console program.
  EXPECT_EQ(CurrentImageKind(), ImageKind::Console);
  EXPECT_EQ(context->loadLibraryFlags, static_cast<uint32_t>(LOAD_WITH_ALTERED_SEARCH_PATH));
  EXPECT_EQ(context->logHandle, INVALID_HANDLE_VALUE);
  // The folded seed is the upper half XOR the lower half: 0x0000000100000003 would fold to 1 ^ 3 =
  // 2.
  EXPECT_EQ(context->randomSeedFolded,
            static_cast<uint32_t>(context->randomSeed >> 32) ^ static_cast<uint32_t>(context->randomSeed));
  EXPECT_EQ(context->startupInfo.cb, sizeof(STARTUPINFOW));

  ThreadContext* thread = CurrentThreadContext();
  ASSERT_NE(thread, nullptr);
  EXPECT_STREQ(thread->name, L"Main");
  EXPECT_EQ(thread->threadId, GetCurrentThreadId());
  RuntimeShutdown();
}

TEST(RuntimeContextTest, OtherThreadsHaveNoContext) {
  ASSERT_EQ(RuntimeInit(), 0);
  // A non-null start value, so that null afterwards proves the thread ran and stored its result.
  ThreadContext* seen = reinterpret_cast<ThreadContext*>(1);
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* out) -> DWORD {
        *static_cast<ThreadContext**>(out) = CurrentThreadContext();
        return 0;
      },
      &seen, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  // The thread writes into this stack frame, so it must have ended before the variable is read or
  // goes out of scope.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_EQ(seen, nullptr);
  RuntimeShutdown();
}

TEST(RuntimeContextTest, LocksIgnoreBadIndexesAndMissingLocks) {
  Lock(0);  // before RuntimeInit: nothing to take
  Unlock(0);
  ASSERT_EQ(RuntimeInit(), 0);
  Lock(5);
  Unlock(5);
  {
    // The inner scope releases both locks before RuntimeShutdown runs.
    ScopedLock lock(0);
    ScopedLock again(0);  // the same thread may enter again
  }
  RuntimeShutdown();
}

TEST(RuntimeContextTest, RedirectedStandardOutputUsesUtf8) {
  HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
  // The pipe is in place before RuntimeInit, so a choice of code page made during start-up already
  // sees redirected output.
  SetStdHandle(STD_OUTPUT_HANDLE, write);
  ASSERT_EQ(RuntimeInit(), 0);
  EXPECT_EQ(ConsoleCodePage(), static_cast<UINT>(CP_UTF8));
  EXPECT_EQ(LogCodePage(), static_cast<UINT>(CP_UTF8));
  RuntimeShutdown();
  // The saved handle goes back before the pipe is closed, so standard output does not name a
  // closed handle.
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  CloseHandle(read);
  CloseHandle(write);
}

}  // namespace
}  // namespace vel
