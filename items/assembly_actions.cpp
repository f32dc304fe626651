#include "items/assembly_actions.h"

#include <string>

#include "containers/record_types.h"
#include "engine/component_records.h"
#include "runtime/trace_log.h"

namespace vel {
namespace {

constexpr uint32_t kDotNetAssembly = 0x10000;
constexpr uint32_t kSideBySideAssembly = 0x20000;
// Why a cache object is missing: the interface is not used by this setup.
constexpr unsigned long kCacheNotUsed = static_cast<unsigned long>(E_NOTIMPL);

// A record takes part when its component is being installed (publishing)
// or removed (unpublishing).
bool TakesPart(const Record& assembly, bool publishing) {
  const ComponentRuntime* links = FindComponentLinks(assembly);
  int32_t action = links ? links->EffectiveAction : 0;
  return publishing ? action == kComponentInstall : action >= kComponentRemove;
}

int32_t SkipAssemblies(SetupDatabase& db, bool publishing) {
  TraceFormat(kTraceAssemblyCacheMissing, L"Fusion", kCacheNotUsed);
  TraceFormat(kTraceAssemblyCacheMissing, L"SxS", kCacheNotUsed);
  ForEachRecord(db, rec::asm9::kTag, [&](Record& assembly) {
    uint32_t flags = Get(assembly, rec::cmp9::ComponentFlags);
    if ((flags & (kDotNetAssembly | kSideBySideAssembly)) && TakesPart(assembly, publishing))
      TraceArgs(kTraceAssemblySkipped, Get(assembly, rec::cmp9::Name).c_str(), L"");
    return true;
  });
  return kActionDone;
}

int32_t ExecutePublish(Record&, SetupDatabase& db, const EventBlock*) { return SkipAssemblies(db, true); }
int32_t ExecuteUnpublish(Record&, SetupDatabase& db, const EventBlock*) { return SkipAssemblies(db, false); }

constexpr ActionHandlerTable kPublishHandlers{ExecutePublish, nullptr, nullptr, nullptr};
constexpr ActionHandlerTable kUnpublishHandlers{ExecuteUnpublish, nullptr, nullptr, nullptr};
constexpr ActionBinding kBindings[] = {{rec::a138::kTag, &kPublishHandlers}, {rec::a139::kTag, &kUnpublishHandlers}};

}  // namespace

std::span<const ActionBinding> AssemblyBindings() { return kBindings; }

DWORD BindAssemblyActions() { return BindActionHandlerList(kBindings); }

}  // namespace vel
