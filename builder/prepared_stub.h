#pragma once
// A setup program's executable part made by an earlier run of the builder and
// signed since (tools/velbuild signs it with osslsigncode before the archive
// is appended, so that the cached setup program carries a signature of its
// own): it is taken only when it is the executable this build makes, with
// nothing changed but the checksum, the security directory and the
// certificate table the signer added at its end.
#include <string>

#include "runtime/status.h"

namespace vel::builder {

// 0 when prepared is fresh plus a signature; 13 with a message otherwise.
Status CheckPreparedStub(const std::wstring& fresh, const std::wstring& prepared, std::wstring& message);

}  // namespace vel::builder
