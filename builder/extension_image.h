#pragma once
// The check of the project's extension library before it goes into the
// package: a Windows x64 DLL (the setup is a 64-bit program and could load
// nothing else) that exports VexHandlerW.
#include <string>

namespace vel::builder {

// Empty when the file is such a library; otherwise what is wrong with it.
std::wstring ExtensionImageProblem(const std::wstring& path);

}  // namespace vel::builder
