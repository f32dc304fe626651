/*
 * Puts images on buttons and statics whose window text holds a resource number. ApplyButtonBitmap
 * takes a bitmap from the run's container, ApplyControlIcon an icon from a module, and both pass
 * the result to Replace, which frees the image it displaces. The control thus holds the only
 * handle until ReleaseControlImage clears it.
 */
#include "ui/control_images.h"

#include <cwchar>

#include "containers/resource_strings.h"
#include "ui/container_images.h"

namespace vel {
namespace {

constexpr int kTextCells = 65;

bool IsStatic(HWND control) {
  wchar_t name[16] = {};
  GetClassNameW(control, name, 16);
  return _wcsicmp(name, L"Static") == 0;
}

// Moves p past the digits it reads. The limit is tested after every digit, so n cannot overflow:
// 70000 fails at its fifth digit, and value is left unchanged.
bool ReadNumber(const wchar_t*& p, uint32_t* value) {
  if (*p < L'0' || *p > L'9') return false;
  uint32_t n = 0;
  for (; *p >= L'0' && *p <= L'9'; ++p) {
    n = n * 10 + static_cast<uint32_t>(*p - L'0');
    if (n > 0xFFFF) return false;
  }
  *value = n;
  return true;
}

// Sets the image and frees the one it replaced.
void Replace(HWND control, UINT type, HANDLE image) {
  HANDLE previous = nullptr;
  if (IsStatic(control)) {
    previous = reinterpret_cast<HANDLE>(SendMessageW(control, STM_SETIMAGE, type, reinterpret_cast<LPARAM>(image)));
  } else {
    previous = reinterpret_cast<HANDLE>(SendMessageW(control, BM_SETIMAGE, type, reinterpret_cast<LPARAM>(image)));
  }
  // Setting the image the control already has returns that same handle, and freeing it would
  // destroy the image in use.
  if (!previous || previous == image) return;
  if (type == IMAGE_ICON) {
    DestroyIcon(static_cast<HICON>(previous));
  } else {
    DeleteObject(previous);
  }
}

}  // namespace

bool ParseIconText(const wchar_t* text, uint16_t* id, int* size) {
  if (!text) return false;
  const wchar_t* p = text;
  uint32_t number = 0;
  if (!ReadNumber(p, &number)) return false;
  *id = static_cast<uint16_t>(number);
  *size = 0;
  uint32_t second = 0;
  if (*p) {
    ++p;  // the separator, whichever it is
    // "64,32" gives id 64 and size 32. "64" and "64,x" also succeed, with size 0, as only the id
    // is required.
    if (ReadNumber(p, &second)) *size = static_cast<int>(second);
  }
  return true;
}

bool ApplyButtonBitmap(HWND button) {
  wchar_t text[kTextCells] = {};
  GetWindowTextW(button, text, kTextCells);
  const wchar_t* p = text;
  uint32_t id = 0;
  if (!ReadNumber(p, &id)) return false;
  HBITMAP bitmap = LoadContainerBitmap(RunContainer(), static_cast<uint16_t>(id), RunLanguageArgument(), 0, 0,
                                       LR_LOADMAP3DCOLORS);
  if (!bitmap) return false;
  Replace(button, IMAGE_BITMAP, bitmap);
  return true;
}

bool ApplyControlIcon(HWND control, HINSTANCE module) {
  wchar_t text[kTextCells] = {};
  GetWindowTextW(control, text, kTextCells);
  uint16_t id = 0;
  int size = 0;
  if (!ParseIconText(text, &id, &size)) return false;
  // Size 0 without LR_DEFAULTSIZE loads the icon at the resource's own size.
  HANDLE icon = LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, LR_LOADMAP3DCOLORS);
  if (!icon) return false;
  Replace(control, IMAGE_ICON, icon);
  return true;
}

void ReleaseControlImage(HWND control) {
  const bool isStatic = IsStatic(control);
  const UINT get = isStatic ? STM_GETIMAGE : BM_GETIMAGE;
  for (UINT type : {IMAGE_BITMAP, IMAGE_ICON}) {
    if (!SendMessageW(control, get, type, 0)) continue;
    // Setting null makes the control give back its current image, which Replace then frees.
    Replace(control, type, nullptr);
  }
}

}  // namespace vel
