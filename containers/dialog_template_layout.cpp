#include "containers/dialog_template_layout.h"

#include <cstring>

namespace vel {
namespace {

constexpr uint16_t kExtendedSignature = 0xFFFF;
constexpr uint16_t kOrdinalMarker = 0xFFFF;
// The fixed parts: DLGTEMPLATEEX and DLGITEMTEMPLATEEX, DLGTEMPLATE and
// DLGITEMTEMPLATE.
constexpr uint32_t kExtendedHeader = 26;
constexpr uint32_t kExtendedItem = 24;
constexpr uint32_t kPlainHeader = 18;
constexpr uint32_t kPlainItem = 18;
// Where the style and the item count sit in each header.
constexpr uint32_t kExtendedStyleOffset = 12;
constexpr uint32_t kExtendedCountOffset = 16;
constexpr uint32_t kPlainStyleOffset = 0;
constexpr uint32_t kPlainCountOffset = 8;

// Reads forward through the block; every step fails rather than pass its end.
class TemplateCursor {
 public:
  TemplateCursor(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}

  bool Skip(uint32_t bytes) {
    if (bytes > size_ - offset_) return false;
    offset_ += bytes;
    return true;
  }
  bool Word(uint16_t* value) {
    if (size_ - offset_ < sizeof(*value)) return false;
    std::memcpy(value, data_ + offset_, sizeof(*value));
    offset_ += sizeof(*value);
    return true;
  }
  // A NUL-terminated UTF-16 string.
  bool String() {
    for (uint16_t c = 1; c != 0;)
      if (!Word(&c)) return false;
    return true;
  }
  // An empty string, an ordinal (0xFFFF and a word) or a string.
  bool StringOrOrdinal() {
    uint16_t first;
    if (!Word(&first)) return false;
    if (first == 0) return true;
    if (first == kOrdinalMarker) return Skip(sizeof(uint16_t));
    return String();
  }
  // Items start on a DWORD boundary of the template.
  bool AlignToDword() { return Skip((4 - offset_ % 4) % 4); }
  uint32_t offset() const { return offset_; }
  uint32_t size() const { return size_; }

 private:
  const uint8_t* data_;
  uint32_t size_;
  uint32_t offset_ = 0;
};

struct TemplateForm {
  uint32_t header, item, styleOffset, countOffset;
  uint32_t fontFixed;  // point size (plus weight, italic and charset in the extended form)
};
constexpr TemplateForm kExtended{kExtendedHeader, kExtendedItem, kExtendedStyleOffset, kExtendedCountOffset, 6};
constexpr TemplateForm kPlain{kPlainHeader, kPlainItem, kPlainStyleOffset, kPlainCountOffset, 2};

bool CheckItem(TemplateCursor& cursor, const TemplateForm& form) {
  uint16_t creationBytes = 0;
  return cursor.AlignToDword() && cursor.Skip(form.item) && cursor.StringOrOrdinal() && cursor.StringOrOrdinal() &&
         cursor.Word(&creationBytes) && cursor.Skip(creationBytes);
}

bool CheckForm(const uint8_t* data, uint32_t size, const TemplateForm& form) {
  if (size < form.header) return false;
  uint32_t style;
  uint16_t count;
  std::memcpy(&style, data + form.styleOffset, sizeof(style));
  std::memcpy(&count, data + form.countOffset, sizeof(count));
  TemplateCursor cursor(data, size);
  if (!cursor.Skip(form.header) || !cursor.StringOrOrdinal() || !cursor.StringOrOrdinal() || !cursor.String())
    return false;
  if ((style & (kDialogStyleSetFont | kDialogStyleShellFont)) && !(cursor.Skip(form.fontFixed) && cursor.String())) return false;
  for (uint16_t i = 0; i < count; ++i)
    if (!CheckItem(cursor, form)) return false;
  // More bytes than padding: the count leaves items out.
  return cursor.size() - cursor.offset() < 4;
}

}  // namespace

bool CheckDialogTemplate(const uint8_t* data, uint32_t size) {
  if (!data || size < 4) return false;
  uint16_t version, signature;
  std::memcpy(&version, data, sizeof(version));
  std::memcpy(&signature, data + 2, sizeof(signature));
  if (signature == kExtendedSignature) return version == 1 && CheckForm(data, size, kExtended);
  return CheckForm(data, size, kPlain);
}

}  // namespace vel
