#pragma once
// The built-in dialogs that every package's resource container carries: the
// templates of the About box, the language selection, the archive password,
// the folder browser and the progress window (type 5, ids 1 to 5) in English
// (1033, and as the neutral fallback for every other language) and German
// (1031), and the shipped fonts of the style tables (type 65, ids 64 to 68).
#include "containers/resource_writer.h"
#include "runtime/status.h"

namespace vel::builder {

Status AddBuiltinDialogs(ResourceContainerWriter& writer);

}  // namespace vel::builder
