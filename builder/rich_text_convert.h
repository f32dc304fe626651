#pragma once
// Licence and information texts for the wizard's rich-text viewers: a file
// that is rich text already is kept as it is; plain text (UTF-8, with or
// without its byte order mark, or UTF-16 with one) becomes a rich-text
// document in the dialog font, so that every language shows the same way
// whatever the code page of the machine.
#include <cstdint>
#include <string>
#include <vector>

namespace vel::builder {

// Whether the bytes start a rich-text document ("{\rtf" or "{\urtf").
bool IsRichTextFile(const std::vector<uint8_t>& bytes);

// The text of a plain-text file; false when it is not valid UTF-8 (and has
// no UTF-16 byte order mark).
bool DecodePlainText(const std::vector<uint8_t>& bytes, std::wstring& text);

// A rich-text document (7-bit ASCII) showing text: paragraphs at line ends
// (CR LF, LF or CR), tabs kept, every character outside ASCII as \uN.
std::string PlainTextToRtf(const std::wstring& text);

}  // namespace vel::builder
