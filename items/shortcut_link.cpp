/*
 * Builds a shell link in memory and writes it to disk through COM. The constructor obtains the
 * interfaces and records the outcome in status_, which SetFields and Save check before they touch
 * an interface pointer. SetFields has to come before Save, because Save writes what the link
 * object holds at that moment. The references are released when the writer is destroyed.
 */
#include "items/shortcut_link.h"

#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "runtime/trace_log.h"

namespace vel {
namespace {

// Owns one reference to a COM interface.
template <class T>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() { Reset(); }
  // A copy would hold the same pointer without a reference of its own, and the interface would be
  // released twice.
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  // For COM out parameters: the call stores a pointer that already carries a reference, which this
  // object then owns. An interface held before is released first so that it does not leak.
  void** Out() {
    Reset();
    return reinterpret_cast<void**>(&ptr_);
  }
  void Reset() {
    if (ptr_) ptr_->Release();
    ptr_ = nullptr;
  }

 private:
  T* ptr_ = nullptr;
};

HRESULT Unavailable(const wchar_t* operation, HRESULT result) {
  TraceFormat(kTraceServiceUnavailable, operation, static_cast<unsigned long>(result));
  return result;
}

}  // namespace

struct ShellLinkWriter::Interfaces {
  ComRef<IShellLinkW> link;
  ComRef<IPersistFile> file;
  ComRef<IShellLinkDataList> dataList;  // optional
};

ShellLinkWriter::ShellLinkWriter() : interfaces_(std::make_unique<Interfaces>()) {
  HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IShellLinkW),
                                    interfaces_->link.Out());
  if (FAILED(result)) {
    status_ = Unavailable(L"CoCreateInstance(IID_IShellLink)", result);
    return;
  }
  result = interfaces_->link->QueryInterface(__uuidof(IPersistFile), interfaces_->file.Out());
  if (FAILED(result)) {
    status_ = Unavailable(L"QueryInterface(IID_IPersistFile)", result);
    return;
  }
  // A missing data list is no failure: status_ still becomes S_OK, and only the run-as flag is
  // lost.
  if (FAILED(interfaces_->link->QueryInterface(__uuidof(IShellLinkDataList), interfaces_->dataList.Out()))) {
    interfaces_->dataList.Reset();
  }
  status_ = S_OK;
}

// Defined here because unique_ptr needs the complete Interfaces type to delete it.
ShellLinkWriter::~ShellLinkWriter() = default;

HRESULT ShellLinkWriter::SetFields(const ShellLinkFields& fields) {
  if (FAILED(status_)) return status_;
  IShellLinkW* link = interfaces_->link.get();
  // Each later step runs only while result is a success, so the first failure skips the rest and
  // is returned.
  HRESULT result = link->SetPath(fields.target.c_str());
  if (SUCCEEDED(result)) result = link->SetShowCmd(fields.showCommand);
  if (SUCCEEDED(result) && !fields.arguments.empty()) result = link->SetArguments(fields.arguments.c_str());
  if (SUCCEEDED(result) && !fields.workingDirectory.empty()) {
    result = link->SetWorkingDirectory(fields.workingDirectory.c_str());
  }
  if (SUCCEEDED(result) && !fields.description.empty()) result = link->SetDescription(fields.description.c_str());
  if (SUCCEEDED(result) && !fields.iconPath.empty()) {
    result = link->SetIconLocation(fields.iconPath.c_str(), fields.iconIndex);
  }
  if (SUCCEEDED(result) && fields.runAsAdministrator && interfaces_->dataList) {
    DWORD flags = 0;
    result = interfaces_->dataList->GetFlags(&flags);
    // The flags are read first and the bit is added, so that the others survive: 0x81 becomes
    // 0x2081.
    if (SUCCEEDED(result)) result = interfaces_->dataList->SetFlags(flags | SLDF_RUNAS_USER);
  }
  return result;
}

HRESULT ShellLinkWriter::Save(const std::wstring& path) {
  if (FAILED(status_)) return status_;
  return interfaces_->file->Save(path.c_str(), TRUE);
}

}  // namespace vel
