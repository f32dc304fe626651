#pragma once
// Output of the console program: UTF-8 bytes straight to standard output and
// standard error, so that a pipe, a file or a terminal (under Wine or
// natively) receive the same text.
#include <string_view>

namespace vel::builder {

void WriteOut(std::wstring_view text);
void WriteErr(std::wstring_view text);
// Whether standard error is a terminal (a console), where a line may be
// rewritten in place; a pipe or a file is not.
bool ErrIsTerminal();

// The platform's side: bytes to one of the two streams (a failed write drops
// the rest: nobody is left to tell).
enum class OutputStream { Out, Err };
void WriteBytes(OutputStream stream, std::string_view bytes);

}  // namespace vel::builder
