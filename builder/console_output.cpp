#include "builder/console_output.h"

#include "builder/utf8_text.h"

namespace vel::builder {
namespace {

// A text the encoder cannot take (a lone surrogate from a file name) is
// still shown, with U+FFFD for what has no UTF-8 form.
std::string Utf8Of(std::wstring_view text) {
  std::string bytes;
  if (EncodeUtf8(text, bytes)) return bytes;
  std::string shown, one;
  for (wchar_t c : text) shown += EncodeUtf8(std::wstring_view(&c, 1), one) ? one : "\xEF\xBF\xBD";
  return shown;
}

}  // namespace

void WriteOut(std::wstring_view text) { WriteBytes(OutputStream::Out, Utf8Of(text)); }
void WriteErr(std::wstring_view text) { WriteBytes(OutputStream::Err, Utf8Of(text)); }

}  // namespace vel::builder
