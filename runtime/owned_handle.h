#pragma once
// Owners of kernel handles and registry keys: each closes what it holds once.
#include <windows.h>

#include <utility>

namespace vel {

// A kernel handle; null and INVALID_HANDLE_VALUE both count as empty.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() { reset(); }
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() { return std::exchange(handle_, nullptr); }
  void reset(HANDLE handle = nullptr) {
    if (*this) CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

// An open registry key (never one of the predefined roots, which are not closed).
class OwnedKey {
 public:
  OwnedKey() = default;
  explicit OwnedKey(HKEY key) : key_(key) {}
  ~OwnedKey() { reset(); }
  OwnedKey(OwnedKey&& other) noexcept : key_(other.release()) {}
  OwnedKey& operator=(OwnedKey&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  OwnedKey(const OwnedKey&) = delete;
  OwnedKey& operator=(const OwnedKey&) = delete;

  HKEY get() const { return key_; }
  HKEY* out() {
    reset();
    return &key_;
  }
  explicit operator bool() const { return key_ != nullptr; }
  HKEY release() { return std::exchange(key_, nullptr); }
  void reset(HKEY key = nullptr) {
    if (key_) RegCloseKey(key_);
    key_ = key;
  }

 private:
  HKEY key_ = nullptr;
};

}  // namespace vel
