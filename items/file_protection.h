#pragma once
// Windows File Protection: whether the system guards a file against being
// replaced or removed. SfcIsFileProtected is bound from "sfc.dll" in the
// system folder on first use; without it no file counts as protected.
#include <string>

namespace vel {

bool IsFileProtected(const std::wstring& path);

// Whether the binding (and its trace lines) happened already: from then on
// the query may be asked from any thread without changing the trace log.
bool FileProtectionBound();

}  // namespace vel
