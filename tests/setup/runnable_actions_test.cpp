// The builder refuses actions the runtime cannot run by its own list of
// runnable types; that list must name exactly the types whose handlers the
// setup binds at start-up, and the control actions.
#include <gtest/gtest.h>

#include <algorithm>

#include "builder/runtime_actions.h"
#include "containers/record_types.h"
#include "engine/action_handlers.h"
#include "engine/ui_actions.h"
#include "external/program_actions.h"
#include "runtime/runtime_context.h"
#include "setup/item_kinds.h"
#include "setup/process_actions.h"
#include "setup/product_registration.h"
#include "ui/window_actions.h"

namespace vel {
namespace {

TEST(RunnableActions, TheBuildersListIsWhatTheSetupBinds) {
  ASSERT_EQ(RuntimeInit(), 0);
  RegisterTypes(RecordTypeTable());
  BindActionHandlerList(UiActionBindings());
  BindActionHandlerList(WindowActionBindings());
  BindActionHandlerList(RegistrationActionBindings());
  BindActionHandlerList(ProcessActionBindings());
  BindActionHandlerList(ExternalActionBindings());
  BindItemKinds();
  const uint32_t control[] = {rec::a000::kTag, rec::a001::kTag, rec::a002::kTag,
                              MakeTag("a003"), MakeTag("a004"), rec::a006::kTag};
  for (size_t i = 0; i < kRecordTypeCount; ++i) {
    const TypeDescriptor* type = RecordTypeTable()[i];
    if (!TypeDerivesFrom(type, rec::a000::kTag)) continue;
    const bool isControl = std::find(std::begin(control), std::end(control), type->tag) != std::end(control);
    const bool bound = type->actionHandlers != nullptr;
    const char text[5] = {static_cast<char>(type->tag), static_cast<char>(type->tag >> 8),
                          static_cast<char>(type->tag >> 16), static_cast<char>(type->tag >> 24), 0};
    EXPECT_EQ(builder::RuntimeRunsAction(type->tag), isControl || bound) << text;
  }
  UnregisterTypes();
}

}  // namespace
}  // namespace vel
