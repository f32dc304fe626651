/*
 * Ties the record tags of six window actions to their handler tables and returns the list as a
 * span for start-up to bind. Each table fills only its first slot, with the action's execute
 * function, and leaves the other three null.
 */
#include "containers/record_types.h"
#include "ui/window_actions.h"

namespace vel {
namespace {

constexpr ActionHandlerTable kMessageHandlers{ExecuteMessageAction, nullptr, nullptr, nullptr};
constexpr ActionHandlerTable kRunPageHandlers{ExecuteRunPage, nullptr, nullptr, nullptr};
constexpr ActionHandlerTable kTerminatePageHandlers{ExecuteTerminatePage, nullptr, nullptr, nullptr};
constexpr ActionHandlerTable kWindowStateHandlers{ExecuteWindowState, nullptr, nullptr, nullptr};
constexpr ActionHandlerTable kAboutHandlers{ExecuteAboutAction, nullptr, nullptr, nullptr};
constexpr ActionHandlerTable kStandardDialogHandlers{ExecuteStandardDialog, nullptr, nullptr, nullptr};

constexpr ActionBinding kWindowActionBindings[] = {
    {rec::a200::kTag, &kMessageHandlers},      {rec::a201::kTag, &kRunPageHandlers},
    {rec::a202::kTag, &kTerminatePageHandlers}, {rec::a203::kTag, &kWindowStateHandlers},
    {rec::a204::kTag, &kAboutHandlers},         {rec::a212::kTag, &kStandardDialogHandlers},
};

}  // namespace

// The span refers to a constant array with static storage, so it stays valid after the call.
std::span<const ActionBinding> WindowActionBindings() { return kWindowActionBindings; }

}  // namespace vel
