#pragma once
// The progress a download shows of its own: the progress model is saved and
// restored around it and runs from 0 to 100 % over the bytes; without a
// wizard page to show it, and when the run is not silent, the progress window
// shows the address and the bytes, and its Cancel button ends the download.
#include <windows.h>

#include <cstdint>
#include <string>

namespace vel {

class DownloadProgress {
 public:
  // Saves the progress display; the address becomes the item text.
  explicit DownloadProgress(const std::wstring& address);
  // Closes the window and restores the progress display.
  ~DownloadProgress();
  DownloadProgress(const DownloadProgress&) = delete;
  DownloadProgress& operator=(const DownloadProgress&) = delete;

  // The canonical address as the item text, and the window when one is due.
  void ShowAddress(const std::wstring& canonical);
  // The transfer begins: size bytes (0 when unknown).
  void Begin(uint64_t size);
  void Advance(uint64_t bytes);
  // Whether the user pressed the window's Cancel button.
  bool CancelPressed() const;

 private:
  bool pushed_ = false;
  HWND window_ = nullptr;
};

}  // namespace vel
