#pragma once
// The process-wide stack of running sequences. Every RunActionSequence call
// pushes a frame; a modeless dialog that opens while a sequence runs
// registers with the innermost frame, so that the dialogs of a sequence that
// ends with a non-zero result can be closed with it.
#include <windows.h>

#include <vector>

namespace vel {

struct Record;

struct SequenceFrame {
  SequenceFrame* link = nullptr;   // the enclosing frame
  Record* sequence = nullptr;      // the sequence current in this frame (changes on transfer)
  std::vector<HWND> dialogs;       // modeless dialogs opened while it runs
};

// The innermost frame, null when no sequence runs.
SequenceFrame* InnermostSequenceFrame();
void PushSequenceFrame(SequenceFrame& frame);
// Pops the frame when it is the innermost one; false (stack unchanged) otherwise.
bool PopSequenceFrame(SequenceFrame& frame);
// Makes frame the innermost one again, dropping the frames above it (frames
// of calls that a structured exception abandoned).
void CutSequenceFramesAbove(SequenceFrame& frame);

// Registers a dialog with the innermost frame; false when no sequence runs.
// A dialog already registered with a frame moves.
bool RegisterFrameDialog(HWND dialog);
// Removes the dialog from whichever frame holds it; false when none does.
bool UnregisterFrameDialog(HWND dialog);

}  // namespace vel
