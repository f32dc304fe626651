/*
 * Binds the two assembly actions to their handlers. Publishing and unpublishing mirror each other:
 * the rollback of one runs the walk that the other executes. Only the execute handlers refresh the
 * caches first; a rollback works with the caches as last bound.
 */
#include "items/assembly_actions.h"

#include "containers/record_types.h"
#include "items/assembly_cache.h"
#include "items/assembly_publish.h"
#include "variables/predefined_dotnet.h"

namespace vel {
namespace {

int32_t ExecutePublish(Record&, SetupDatabase& db, const EventBlock*) {
  RefreshAssemblySupport(db);
  return PublishAssemblies(db);
}
int32_t RollbackPublish(Record&, SetupDatabase& db, const EventBlock*) { return UnpublishAssemblies(db); }

int32_t ExecuteUnpublish(Record&, SetupDatabase& db, const EventBlock*) {
  RefreshAssemblySupport(db);
  return UnpublishAssemblies(db);
}
int32_t RollbackUnpublish(Record&, SetupDatabase& db, const EventBlock*) { return PublishAssemblies(db); }

constexpr ActionHandlerTable kPublishHandlers{ExecutePublish, nullptr, RollbackPublish, nullptr};
constexpr ActionHandlerTable kUnpublishHandlers{ExecuteUnpublish, nullptr, RollbackUnpublish, nullptr};
constexpr ActionBinding kBindings[] = {{rec::a138::kTag, &kPublishHandlers}, {rec::a139::kTag, &kUnpublishHandlers}};

}  // namespace

// The order matters: the load fills the facts that the detection then receives. It also unloads
// the previous libraries, so function pointers taken earlier from the caches must not be used
// afterwards.
void RefreshAssemblySupport(SetupDatabase& db) {
  LoadAssemblyCaches();
  DetectDotNetRuntimes(db, AssemblyDotNetFacts());
}

std::span<const ActionBinding> AssemblyBindings() { return kBindings; }

DWORD BindAssemblyActions() { return BindActionHandlerList(kBindings); }

}  // namespace vel
