/*
 * Looks a variable up by its UTF-8 name; a name that cannot be encoded counts as not set.
 */
#include <cstdlib>

#include "builder/environment_value.h"
#include "builder/utf8_text.h"

namespace vel::builder {

bool EnvironmentValue(const std::wstring& name, std::wstring& value) {
  value.clear();
  std::string key;
  if (!EncodeUtf8(name, key)) return false;
  const char* bytes = std::getenv(key.c_str());
  return bytes && DecodeUtf8(bytes, value);
}

}  // namespace vel::builder
