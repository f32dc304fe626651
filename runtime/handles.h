#pragma once
// The one owner template of the system's handles, keys, libraries and blocks,
// with a traits type per kind: each owner closes what it holds exactly once,
// moves but never copies. The template is portable; the kinds are those of
// the platform being built (Windows handles, or POSIX descriptors).
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vel {

// Traits: the value an empty owner holds, the test for a live value and the
// release call.
template <typename Traits>
class UniqueResource {
 public:
  using Value = typename Traits::Value;

  UniqueResource() = default;
  explicit UniqueResource(Value value) : value_(value) {}
  ~UniqueResource() { reset(); }
  UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;

  Value get() const { return value_; }
  bool valid() const { return Traits::Valid(value_); }
  explicit operator bool() const { return valid(); }

  // Closes the current value (when live) and takes the new one.
  void reset(Value value = Traits::Empty()) {
    Value old = std::exchange(value_, value);
    if (Traits::Valid(old)) Traits::Release(old);
  }
  Value release() { return std::exchange(value_, Traits::Empty()); }
  // For the out parameter of an opening call: closes the current value first.
  Value* out() {
    reset();
    return &value_;
  }

 private:
  Value value_ = Traits::Empty();
};

#ifdef _WIN32
// Kernel handles (files, mappings, processes, events ...). CreateFileW reports
// failure with INVALID_HANDLE_VALUE and most others with null: both count as no
// handle. An empty owner holds null, so a reset owner never passes for the
// current-process pseudo-handle (which is INVALID_HANDLE_VALUE).
struct KernelHandleTraits {
  using Value = HANDLE;
  static Value Empty() { return nullptr; }
  static bool Valid(Value h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Release(Value h) { CloseHandle(h); }
};
using UniqueHandle = UniqueResource<KernelHandleTraits>;

// FindFirstFileW handles.
struct FindHandleTraits {
  using Value = HANDLE;
  static Value Empty() { return INVALID_HANDLE_VALUE; }
  static bool Valid(Value h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Release(Value h) { FindClose(h); }
};
using UniqueFindHandle = UniqueResource<FindHandleTraits>;

// Base addresses returned by MapViewOfFile.
struct ViewTraits {
  using Value = void*;
  static Value Empty() { return nullptr; }
  static bool Valid(Value v) { return v != nullptr; }
  static void Release(Value v) { UnmapViewOfFile(v); }
};
using UniqueView = UniqueResource<ViewTraits>;

// Open registry keys (never one of the predefined roots, which are not closed).
struct RegistryKeyTraits {
  using Value = HKEY;
  static Value Empty() { return nullptr; }
  static bool Valid(Value k) { return k != nullptr; }
  static void Release(Value k) { RegCloseKey(k); }
};
using UniqueKey = UniqueResource<RegistryKeyTraits>;

// Libraries loaded with LoadLibrary(Ex)W.
struct LibraryTraits {
  using Value = HMODULE;
  static Value Empty() { return nullptr; }
  static bool Valid(Value m) { return m != nullptr; }
  static void Release(Value m) { FreeLibrary(m); }
};
using UniqueLibrary = UniqueResource<LibraryTraits>;

// WinINet handles (HINTERNET is a plain pointer). The close function is
// declared here rather than through <wininet.h>, which clashes with
// <winhttp.h>; only code that owns such a handle links "wininet".
struct InternetHandleTraits {
  using Value = void*;
  static Value Empty() { return nullptr; }
  static bool Valid(Value h) { return h != nullptr; }
  static void Release(Value h);
};
using UniqueInternet = UniqueResource<InternetHandleTraits>;

// Blocks the system allocated with LocalAlloc for the caller (FormatMessageW,
// ConvertSidToStringSidW ...).
template <typename T>
struct LocalBlockTraits {
  using Value = T*;
  static Value Empty() { return nullptr; }
  static bool Valid(Value p) { return p != nullptr; }
  static void Release(Value p) { LocalFree(p); }
};
template <typename T>
using UniqueLocal = UniqueResource<LocalBlockTraits<T>>;

// Memory reserved in another process with VirtualAllocEx (a driver of that
// process's windows hands its controls structures through it).
struct RemoteBlock {
  HANDLE process = nullptr;
  void* address = nullptr;
};
struct RemoteBlockTraits {
  using Value = RemoteBlock;
  static Value Empty() { return {}; }
  static bool Valid(const Value& b) { return b.address != nullptr; }
  static void Release(const Value& b) { VirtualFreeEx(b.process, b.address, 0, MEM_RELEASE); }
};
using UniqueRemoteBlock = UniqueResource<RemoteBlockTraits>;

// Window hooks set with SetWindowsHookExW.
struct WindowsHookTraits {
  using Value = HHOOK;
  static Value Empty() { return nullptr; }
  static bool Valid(Value h) { return h != nullptr; }
  static void Release(Value h) { UnhookWindowsHookEx(h); }
};
using UniqueHook = UniqueResource<WindowsHookTraits>;
#else
// POSIX file descriptors (open, dup ...): -1 is none.
struct FileDescriptorTraits {
  using Value = int;
  static Value Empty() { return -1; }
  static bool Valid(Value fd) { return fd >= 0; }
  static void Release(Value fd) { close(fd); }
};
using UniqueFd = UniqueResource<FileDescriptorTraits>;
#endif

}  // namespace vel

#ifdef _WIN32
extern "C" __declspec(dllimport) BOOL WINAPI InternetCloseHandle(void* handle);
inline void vel::InternetHandleTraits::Release(Value h) { ::InternetCloseHandle(h); }
#endif
