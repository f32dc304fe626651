#pragma once
// The action types the runtime that a package embeds can run. An action of
// any other type would be passed over without a word at run time, so the
// builder refuses a project that names one.
#include <cstdint>

namespace vel::builder {

// True for the control actions the dispatcher handles itself and for every
// type whose handlers the setup binds.
bool RuntimeRunsAction(uint32_t tag);

}  // namespace vel::builder
