/*
 * Serialises a dialog description into the bytes of an extended dialog template.
 * WriteDialogTemplate emits the fixed header, title and font entry, then passes each item to
 * WriteItem; both append to one TemplateBytes buffer, which is moved out at the end. The order and
 * width of the writes are the format itself, so no write can be moved or widened alone.
 */
#include "builder/dialog_template_writer.h"

#include "builder/window_styles.h"
#include "runtime/utf16.h"

namespace vel::builder {
namespace {

class TemplateBytes {
 public:
  void U16(uint16_t value) {
    bytes_.push_back(static_cast<uint8_t>(value));
    bytes_.push_back(static_cast<uint8_t>(value >> 8));
  }
  void U32(uint32_t value) {
    U16(static_cast<uint16_t>(value));
    U16(static_cast<uint16_t>(value >> 16));
  }
  void Text(const std::wstring& text) {
    AppendUtf16Le(bytes_, text);
    U16(0);
  }
  // Pads relative to the start of the buffer: a size of 58 gets two zero bytes.
  void AlignToDword() {
    while (bytes_.size() % 4) bytes_.push_back(0);
  }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

void WriteItem(TemplateBytes& out, const DialogItemSpec& item) {
  // The strings before an item vary in length, so the boundary has to be restored here each time.
  out.AlignToDword();
  out.U32(0);  // help id
  out.U32(item.exStyle);
  out.U32(item.style | window_style::kChild | window_style::kVisible);
  for (int16_t v : {item.x, item.y, item.cx, item.cy}) out.U16(static_cast<uint16_t>(v));
  out.U32(item.id);
  if (item.classAtom) {
    // 0xFFFF says that an atom follows instead of a string: kClassButton gives FF FF 80 00.
    out.U16(0xFFFF);
    out.U16(item.classAtom);
  } else {
    out.Text(item.className);
  }
  out.Text(item.text);
  out.U16(0);  // no creation data
}

}  // namespace

std::vector<uint8_t> WriteDialogTemplate(const DialogSpec& dialog) {
  TemplateBytes out;
  out.U16(1);       // version
  out.U16(0xFFFF);  // the extended form
  out.U32(0);       // help id
  out.U32(dialog.exStyle);
  out.U32(dialog.style | window_style::kDialogSetFont);
  out.U16(static_cast<uint16_t>(dialog.items.size()));
  for (int16_t v : {int16_t{0}, int16_t{0}, dialog.cx, dialog.cy}) out.U16(static_cast<uint16_t>(v));
  out.U16(0);  // no menu
  out.U16(0);  // the dialog class
  out.Text(dialog.title);
  out.U16(dialog.pointSize);
  out.U16(window_style::kWeightNormal);
  out.U16(static_cast<uint16_t>(window_style::kDefaultCharset << 8));  // not italic
  out.Text(dialog.typeface);
  for (const DialogItemSpec& item : dialog.items) WriteItem(out, item);
  return out.Take();
}

}  // namespace vel::builder
