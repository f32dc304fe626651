/*
 * Maps the tags of a207, a213 and a214 to handler tables that fill just the first slot;
 * UiActionBindings returns a view of a static array, so the span stays valid after the call.
 */
#include "engine/ui_actions.h"

#include "containers/record_types.h"

namespace vel {

namespace {

constexpr ActionHandlerTable kSetOptionStateHandlers{ExecuteSetOptionState, nullptr, nullptr, nullptr};
constexpr ActionHandlerTable kSetVariableHandlers{ExecuteSetVariable, nullptr, nullptr, nullptr};
constexpr ActionHandlerTable kSearchFileHandlers{ExecuteSearchFile, nullptr, nullptr, nullptr};

constexpr ActionBinding kUiActionBindings[] = {
    {rec::a207::kTag, &kSetOptionStateHandlers},
    {rec::a213::kTag, &kSetVariableHandlers},
    {rec::a214::kTag, &kSearchFileHandlers},
};

}  // namespace

std::span<const ActionBinding> UiActionBindings() { return kUiActionBindings; }

}  // namespace vel
