#pragma once
// Owners of GDI objects, memory device contexts and image lists: each deletes
// what it holds once (the traits of runtime/handles.h's owner).
#include <windows.h>
#include <commctrl.h>

#include "runtime/handles.h"

namespace vel {

template <typename Handle>
struct GdiObjectTraits {
  using Value = Handle;
  static Value Empty() { return nullptr; }
  static bool Valid(Value h) { return h != nullptr; }
  static void Release(Value h) { DeleteObject(h); }
};
using UniqueBitmap = UniqueResource<GdiObjectTraits<HBITMAP>>;
using UniquePalette = UniqueResource<GdiObjectTraits<HPALETTE>>;
using UniqueBrush = UniqueResource<GdiObjectTraits<HBRUSH>>;

// A device context from CreateCompatibleDC.
struct MemoryDcTraits {
  using Value = HDC;
  static Value Empty() { return nullptr; }
  static bool Valid(Value h) { return h != nullptr; }
  static void Release(Value h) { DeleteDC(h); }
};
using UniqueMemoryDc = UniqueResource<MemoryDcTraits>;

struct ImageListTraits {
  using Value = HIMAGELIST;
  static Value Empty() { return nullptr; }
  static bool Valid(Value h) { return h != nullptr; }
  static void Release(Value h) { ImageList_Destroy(h); }
};
using UniqueImageList = UniqueResource<ImageListTraits>;

// Keeps an object selected into a device context for a scope and puts the
// previous one back.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~SelectedObject() {
    if (previous_) SelectObject(dc_, previous_);
  }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// The screen's device context for a scope.
class ScreenDc {
 public:
  ScreenDc() : dc_(GetDC(nullptr)) {}
  ~ScreenDc() {
    if (dc_) ReleaseDC(nullptr, dc_);
  }
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

}  // namespace vel
