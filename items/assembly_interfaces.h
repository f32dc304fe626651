#pragma once
// Whether the stores of .NET and side-by-side assemblies can be used. This
// setup loads neither interface, so files marked for an assembly store take
// their fallback: they are installed into the system folder as shared,
// permanent files, and files that install only with a store are skipped.
namespace vel {

inline bool AssemblyCacheAvailable() { return false; }
inline bool SideBySideStoreAvailable() { return false; }

}  // namespace vel
