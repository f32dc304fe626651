#include "builder/runtime_actions.h"

#include "containers/object_store.h"

namespace vel::builder {
namespace {

// Kept equal to what the setup binds at start-up (a test compares them).
constexpr char kRunnable[][5] = {
    // Control actions: the dispatcher's own.
    "a000", "a001", "a002", "a003", "a004", "a006",
    // Process actions.
    "a100", "a101", "a104", "a105", "a106", "a107", "a108", "a109", "a110", "a111", "a113", "a114", "a137", "a142",
    // Downloads.
    "a141", "a209",
    // Other products and prerequisites.
    "a102", "a143", "a144", "a145",
    // Item actions.
    "a115", "a116", "a117", "a118", "a119", "a120", "a121", "a122", "a123", "a124", "a125", "a126", "a135", "a136",
    // Assemblies.
    "a138", "a139",
    // Services.
    "a127", "a128", "a131", "a132", "a133", "a134",
    // Programs and scripts.
    "a205", "a206", "a208", "a210", "a211",
    // User-interface actions: message boxes, pages, windows and dialogs,
    // then the windowless ones.
    "a200", "a201", "a202", "a203", "a204", "a212", "a207", "a213", "a214",
};

}  // namespace

bool RuntimeRunsAction(uint32_t tag) {
  for (const auto& runnable : kRunnable)
    if (MakeTag(runnable) == tag) return true;
  return false;
}

}  // namespace vel::builder
