/*
 * Mirrors one download in the shared progress model and, when one could be opened, in a separate
 * window. The constructor saves the model and the destructor restores it; in between, ShowAddress
 * comes before Begin and Advance, which send to the window only if it exists.
 */
#include "external/download_progress.h"

#include "external/external_host.h"
#include "ui/builtin_dialogs.h"
#include "ui/progress.h"
#include "variables/variables_host.h"

namespace vel {

DownloadProgress::DownloadProgress(const std::wstring& address) {
  pushed_ = PushProgress();
  SetStatusItem(address.c_str());
  SetProgressValue(0, false);
}

DownloadProgress::~DownloadProgress() {
  CloseProgressWindow(window_);
  // Popped only if the push succeeded, which keeps the two paired.
  if (pushed_) PopProgress();
}

void DownloadProgress::ShowAddress(const std::wstring& canonical) {
  SetStatusItem(canonical.c_str());
  // A wizard page shows the progress model and has its own Cancel button.
  if (!window_ && !HostTopModeless()) window_ = OpenProgressWindow(HostMainWindow(), canonical.c_str());
}

void DownloadProgress::Begin(uint64_t size) {
  BeginProgressBand(1000, size);
  if (!window_) return;
  if (size == 0) {
    SendMessageW(window_, kProgressMarquee, 0, 0);
  } else {
    // The size is passed by address, which works because SendMessageW returns only after the
    // window has handled the message.
    SendMessageW(window_, kProgressSetTotal, 0, reinterpret_cast<LPARAM>(&size));
  }
}

void DownloadProgress::Advance(uint64_t bytes) {
  AdvanceProgress(bytes);
  if (window_) SendMessageW(window_, kProgressAddDone, 0, reinterpret_cast<LPARAM>(&bytes));
}

bool DownloadProgress::CancelPressed() const {
  return window_ && IsWindow(window_) && SendMessageW(window_, kProgressQueryCancelled, 0, 0) != 0;
}

}  // namespace vel
