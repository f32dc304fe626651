/*
 * Turns bitmap entries of the resource container into bitmaps and image lists.
 * CreateStateImageList picks an id by colour depth and scale and hands it to
 * CreateImageListFromBitmap, which gets its strip from LoadContainerBitmap and cuts it into
 * images. LoadLocalizedBitmap is the entry with LoadImageW's arguments and takes container and
 * language from the run. Null reports failure throughout, and a returned handle belongs to the
 * caller.
 */
#include "ui/container_images.h"

#include "containers/resource_container.h"
#include "containers/resource_strings.h"
#include "runtime/runtime_context.h"
#include "ui/dib_bitmap.h"
#include "ui/gdi_handles.h"

namespace vel {
namespace {

HMODULE ExecutableModule() {
  const RuntimeContext* runtime = Runtime();
  return runtime && runtime->module ? runtime->module : GetModuleHandleW(nullptr);
}

// ILC_COLORn for a DIB section's bit count, the default for any other bitmap.
UINT ListColorFormat(HBITMAP bitmap) {
  DIBSECTION section{};
  // GetObjectW fills a whole DIBSECTION only for a DIB section; for a device-dependent bitmap it
  // returns the smaller size of BITMAP, so the comparison tells the two apart.
  if (GetObjectW(bitmap, sizeof section, &section) != sizeof section) return ILC_COLOR;
  switch (section.dsBm.bmBitsPixel) {
    case 4:
      return ILC_COLOR4;
    case 8:
      return ILC_COLOR8;
    case 16:
      return ILC_COLOR16;
    case 24:
      return ILC_COLOR24;
    case 32:
      return ILC_COLOR32;
    default:
      return ILC_COLOR;
  }
}

}  // namespace

HBITMAP LoadContainerBitmap(const uint8_t* container, uint16_t id, uint32_t language, int width, int height,
                            UINT flags) {
  if (flags & LR_LOADFROMFILE) return nullptr;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  if (FindResourceData(container, kResourceBitmap, id, language, &data, &size) != 0) return nullptr;
  return CreateBitmapFromDib(data, size, width, height, flags);
}

HANDLE LoadLocalizedBitmap(const wchar_t* nameOrId, UINT type, int width, int height, UINT flags) {
  if (flags & LR_LOADFROMFILE) return LoadImageW(nullptr, nameOrId, type, width, height, flags);
  if (type != IMAGE_BITMAP) return LoadImageW(ExecutableModule(), nameOrId, type, width, height, flags);
  // The container is indexed by numbers only.
  if (!IS_INTRESOURCE(nameOrId)) return nullptr;
  const auto id = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(nameOrId));
  return LoadContainerBitmap(RunContainer(), id, RunLanguageArgument(), width, height, flags);
}

HIMAGELIST CreateImageListFromBitmap(const uint8_t* container, uint16_t id, uint32_t language, int imageWidth,
                                     int grow, COLORREF maskColor, UINT type, UINT flags) {
  if (type != IMAGE_BITMAP) return nullptr;
  UniqueBitmap bitmap(LoadContainerBitmap(container, id, language, 0, 0, flags));
  if (!bitmap) return nullptr;
  BITMAP facts{};
  if (!GetObjectW(bitmap.get(), sizeof facts, &facts)) return nullptr;
  UINT listFlags = ListColorFormat(bitmap.get());
  if (maskColor != CLR_NONE) listFlags |= ILC_MASK;
  int width = imageWidth;
  // A strip of 160 by 16 pixels with imageWidth 0 and no LR_DEFAULTSIZE gives width 16, and 160 /
  // 16 makes room for 10 images below. The division needs a width above 0, hence the checks that
  // follow.
  if (width == 0) width = (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : facts.bmHeight;
  if (width == 0) width = GetSystemMetrics(SM_CXICON);
  if (width <= 0) return nullptr;
  UniqueImageList list(ImageList_Create(width, facts.bmHeight, listFlags, facts.bmWidth / width, grow));
  if (!list) return nullptr;
  // The list takes a copy of the pixels, so the bitmap can be freed on return. On failure
  // UniqueImageList destroys the half-made list.
  if (ImageList_AddMasked(list.get(), bitmap.get(), maskColor) < 0) return nullptr;
  return list.release();
}

// The thresholds are tested from the highest down, so a scale between two steps gets the lower
// one: 175 fails 300, 250 and 200, passes 150 and yields 3.
uint16_t StateImageBitmapId(uint32_t colorBits, uint32_t scalePercent) {
  if (colorBits < 24) return 1;
  if (scalePercent >= 300) return 6;
  if (scalePercent >= 250) return 5;
  if (scalePercent >= 200) return 4;
  if (scalePercent >= 150) return 3;
  return 2;
}

HIMAGELIST CreateStateImageList(const uint8_t* container, uint32_t language, uint32_t colorBits,
                                uint32_t scalePercent) {
  const uint16_t id = StateImageBitmapId(colorBits, scalePercent);
  // The 16-colour bitmap is made compatible with the screen, the others keep their format.
  const UINT flags = id == 1 ? 0 : LR_CREATEDIBSECTION;
  return CreateImageListFromBitmap(container, id, language, 0, 0, kStateImageMask, IMAGE_BITMAP, flags);
}

}  // namespace vel
