/*
 * Keeps the running sequences as a linked stack of frames owned by their callers, each holding its
 * open dialogs. A frame must be popped or cut before it goes out of scope, as the stack stores
 * only its address.
 */
#include "engine/sequence_frames.h"

#include <algorithm>

namespace vel {

namespace {

SequenceFrame* g_innermost = nullptr;

}  // namespace

SequenceFrame* InnermostSequenceFrame() { return g_innermost; }

void PushSequenceFrame(SequenceFrame& frame) {
  frame.link = g_innermost;
  g_innermost = &frame;
}

bool PopSequenceFrame(SequenceFrame& frame) {
  if (g_innermost != &frame) return false;
  g_innermost = frame.link;
  frame.link = nullptr;
  return true;
}

// A frame that is not on the stack changes nothing.
void CutSequenceFramesAbove(SequenceFrame& frame) {
  for (SequenceFrame* f = g_innermost; f; f = f->link) {
    if (f == &frame) {
      g_innermost = f;
      return;
    }
  }
}

bool UnregisterFrameDialog(HWND dialog) {
  for (SequenceFrame* f = g_innermost; f; f = f->link) {
    auto it = std::find(f->dialogs.begin(), f->dialogs.end(), dialog);
    if (it != f->dialogs.end()) {
      f->dialogs.erase(it);
      return true;
    }
  }
  return false;
}

bool RegisterFrameDialog(HWND dialog) {
  if (!g_innermost || !dialog) return false;
  // Removing it first keeps a dialog in one frame at most.
  UnregisterFrameDialog(dialog);
  g_innermost->dialogs.push_back(dialog);
  return true;
}

}  // namespace vel
