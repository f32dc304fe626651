#pragma once
// Registry key paths: "Software\Vendor\Product" style, backslash-separated.
#include <string>
#include <string_view>

namespace vel {

// Appends subkey, with one backslash between unless the path is empty or
// already ends with one; one leading backslash of the subkey is dropped.
void AppendSubkey(std::wstring& path, std::wstring_view subkey);

// Removes the last subkey (and the backslash before it) from path, copying it
// to last when given. False when the path is empty.
bool SplitLastSubkey(std::wstring& path, std::wstring* last = nullptr);

}  // namespace vel
