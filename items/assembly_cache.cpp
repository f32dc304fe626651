/*
 * Holds the process-wide binding to the side-by-side store and the .NET assembly cache.
 * LoadAssemblyCaches releases the old state, lets the system loader or a substitute fill it, then
 * copies the findings into the .NET facts. The accessors only read that state, so before the first
 * load both caches count as unavailable.
 */
#include "items/assembly_cache.h"

#include "runtime/runtime_context.h"
#include "runtime/system_library.h"

namespace vel {
namespace {

AssemblyCacheState& State() {
  static AssemblyCacheState state;
  return state;
}

DotNetFacts& Facts() {
  static DotNetFacts facts;
  return facts;
}

void (*g_loader)(AssemblyCacheState&) = nullptr;

// True for 5.1, false for 6.0; an unknown version (no context, or major 0) counts as 6 or later.
bool BeforeVersion6() {
  const RuntimeContext* context = Runtime();
  return context && context->osVersion.dwMajorVersion != 0 && context->osVersion.dwMajorVersion < 6;
}

void LoadSideBySide(AssemblyCacheState& state) {
  state.sideBySide.reset(LoadSystemLibrary(L"sxs.dll", kLibInSystemFolder, nullptr));
  // Leaves sideBySideCreate null, which is what marks the store as unavailable.
  if (!state.sideBySide) return;
  SystemModuleVersion(L"sxs.dll", kLibInSystemFolder, &state.sideBySideVersion);
  state.sideBySideCreate = ResolveExportAs<CreateAssemblyCacheFn>(state.sideBySide.get(), "CreateAssemblyCache");
}

void LoadFromSystem(AssemblyCacheState& state) {
  state.handWrittenStore = BeforeVersion6();
  LoadSideBySide(state);
  LoadDotNetCache(state);
}

}  // namespace

void ReleaseAssemblyCaches() {
  // The runtime's fusion.dll before the shim that loaded it.
  AssemblyCacheState& state = State();
  state.fusion.reset();
  state.runtimeShim.reset();
  state.sideBySide.reset();
  // Clears the function pointers, which would otherwise point into unloaded libraries. The resets
  // above cannot be left to this assignment: it goes through the members in declaration order,
  // where the shim precedes fusion.
  state = AssemblyCacheState{};
}

void LoadAssemblyCaches() {
  ReleaseAssemblyCaches();
  AssemblyCacheState& state = State();
  (g_loader ? g_loader : LoadFromSystem)(state);
  // The facts live apart from the state and outlast a release; a load overwrites just these
  // fields.
  DotNetFacts& facts = Facts();
  facts.sideBySideVersion = state.sideBySideVersion;
  facts.runtimeFileVersions[0] = state.runtimeShimVersion;
  facts.runtimeFileVersions[1] = state.fusionVersion;
  facts.runtimeFolder = state.runtimeFolder;
  facts.assemblyCacheRoot = state.cacheRoot;
}

const AssemblyCacheState& AssemblyCaches() { return State(); }
bool AssemblyCacheAvailable() { return State().fusionCreate != nullptr; }
bool SideBySideStoreAvailable() { return State().sideBySideCreate != nullptr; }

// Gives null when the requested cache is unavailable, so callers must check before calling it.
CreateAssemblyCacheFn AssemblyCacheFactory(AssemblyKind kind) {
  return kind == AssemblyKind::kDotNet ? State().fusionCreate : State().sideBySideCreate;
}

DotNetFacts& AssemblyDotNetFacts() { return Facts(); }

void SetAssemblyCacheLoader(void (*loader)(AssemblyCacheState& state)) { g_loader = loader; }

}  // namespace vel
