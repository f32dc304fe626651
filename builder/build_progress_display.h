#pragma once
// What a build shows on a terminal while it runs: one line rewritten in place
// (files scanned, bytes compressed of the total, the rate), then a summary
// with the time taken. Nothing when standard error is not a terminal.
#include <cstdint>
#include <string>

#include "builder/package_builder.h"

namespace vel::builder {

class BuildProgressDisplay {
 public:
  BuildProgressDisplay();  // off unless standard error is a terminal
  bool on() const { return on_; }
  void Show(const BuildProgress& progress);
  // Clears the progress line; with a report, prints the summary.
  void Finish(const BuildReport* report);

 private:
  double Seconds() const;

  bool on_ = false;
  bool shown_ = false;
  uint64_t start_ = 0;
  uint64_t lastShown_ = 0;
  BuildProgress last_;
};

// "300.3 KiB", "2.2 MiB", "12 bytes".
std::wstring SizeText(uint64_t bytes);

}  // namespace vel::builder
