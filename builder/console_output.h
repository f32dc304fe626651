#pragma once
// Output of the console program: UTF-8 bytes straight to the standard handles,
// so that a pipe, a file or a terminal under Wine receive the same text.
#include <string_view>

namespace vel::builder {

void WriteOut(std::wstring_view text);
void WriteErr(std::wstring_view text);
// Whether standard error is a terminal (a console), where a line may be
// rewritten in place; a pipe or a file is not.
bool ErrIsTerminal();

}  // namespace vel::builder
