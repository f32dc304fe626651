#pragma once
// The parameter type of the text functions: a view that also accepts a null
// pointer, which the whole system treats as the empty string.
#include <string>
#include <string_view>

namespace vel {

class TextView : public std::wstring_view {
 public:
  constexpr TextView() = default;
  constexpr TextView(const wchar_t* text) : std::wstring_view(text ? std::wstring_view(text) : std::wstring_view()) {}
  constexpr TextView(const wchar_t* text, size_t count) : std::wstring_view(text, text ? count : 0) {}
  constexpr TextView(std::wstring_view text) : std::wstring_view(text) {}
  TextView(const std::wstring& text) : std::wstring_view(text) {}
};

}  // namespace vel
