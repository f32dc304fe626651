/*
 * Declares the functions that give each control type its behaviour, in two shapes: message
 * handlers, which take a window message and a place for its result, and update functions, which
 * take the new value as text. The table in control_types.cpp pairs them under the type's tag and
 * holds null where a type lacks one of the two. A function added here has no effect on the generic
 * layer until it stands in that table.
 */
#pragma once
// The handlers of each control type, one file per type; control_types.cpp
// puts them into the table that the generic control layer reads.
#include <windows.h>

#include "ui/control_binding.h"

namespace vel {

using ControlMessageHandler = bool (*)(ControlContext& control, UINT message, WPARAM wParam, LPARAM lParam,
                                       LRESULT* result);

// The message functions must keep exactly the signature of ControlMessageHandler, as the table
// stores their addresses.
bool PushButtonMessage(ControlContext& control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
bool CheckBoxMessage(ControlContext& control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
void CheckBoxUpdate(ControlContext& control, const wchar_t* value);
bool EditMessage(ControlContext& control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
void EditUpdate(ControlContext& control, const wchar_t* value);
bool ComboBoxMessage(ControlContext& control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
void ComboBoxUpdate(ControlContext& control, const wchar_t* value);
bool ListBoxMessage(ControlContext& control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
void ListBoxUpdate(ControlContext& control, const wchar_t* value);
// No update function goes with this one, so its table row has null in that place.
bool OptionTreeMessage(ControlContext& control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
bool RadioButtonMessage(ControlContext& control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
void RadioButtonUpdate(ControlContext& control, const wchar_t* value);
// The reverse case: static texts only receive values, and their row has null for the message
// handler.
void StaticTextUpdate(ControlContext& control, const wchar_t* value);
bool IconMessage(ControlContext& control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
bool ColourBandMessage(ControlContext& control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
bool HyperlinkMessage(ControlContext& control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
bool RichTextMessage(ControlContext& control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
bool ProgressBarMessage(ControlContext& control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
void ProgressBarUpdate(ControlContext& control, const wchar_t* value);

}  // namespace vel
