/*
 * Holds the one process-wide host and the fallbacks that apply while its fields are unset: mode 0
 * and a totals object kept here.
 */
#include "engine/product_host.h"

namespace vel {

namespace {
SizeTotals& OwnTotals() {
  static SizeTotals totals;
  return totals;
}
}  // namespace

ProductHost& CurrentProductHost() {
  static ProductHost host;
  return host;
}

uint32_t HostSetupMode() {
  ProductHost& host = CurrentProductHost();
  return host.setupMode ? host.setupMode() : 0;
}

SizeTotals& CurrentSizeTotals() {
  ProductHost& host = CurrentProductHost();
  return host.totals ? *host.totals : OwnTotals();
}

}  // namespace vel
