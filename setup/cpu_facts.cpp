/*
 * Reads what Windows reports about the processor and turns it into CPU bits. ReadCpuFacts makes
 * the system calls and fills a CpuFacts; the other functions compute from their arguments alone.
 * Windows numbers processor architectures and image machines differently, so each numbering has
 * its own mapping, and an unknown value adds no bit.
 */
#include "setup/cpu_facts.h"

#include "runtime/system_library.h"

namespace vel {
namespace {

using IsWow64Process2Fn = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
using GetMachineTypeAttributesFn = HRESULT(WINAPI*)(USHORT, int*);

constexpr uint32_t kMachineUserEnabled = 0x1;
constexpr uint32_t kMachineWow64Container = 0x4;
// The position is the index into machineAttributes, for writing in ReadCpuFacts and for reading in
// SupportedCpusOf, so order and length must change together with that array.
constexpr USHORT kMachines[3] = {IMAGE_FILE_MACHINE_I386, IMAGE_FILE_MACHINE_AMD64, IMAGE_FILE_MACHINE_ARM64};

}  // namespace

CpuFacts ReadCpuFacts() {
  CpuFacts facts;
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  facts.emulatedArchitecture = info.wProcessorArchitecture;
  // This call overwrites info, so the first answer is saved before it. A 32-bit x86 process on x64
  // Windows gets x86 from the first call and x64 from this one.
  GetNativeSystemInfo(&info);
  facts.nativeArchitecture = info.wProcessorArchitecture;

  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  if (auto isWow64Process2 = ResolveExportAs<IsWow64Process2Fn>(kernel32, "IsWow64Process2")) {
    USHORT processMachine = 0, nativeMachine = 0;
    // The flag is set only after a successful call, so nativeMachine counts only while it is true.
    if (isWow64Process2(GetCurrentProcess(), &processMachine, &nativeMachine)) {
      facts.haveProcessMachines = true;
      facts.nativeMachine = nativeMachine;
    }
  }
  if (auto getAttributes = ResolveExportAs<GetMachineTypeAttributesFn>(kernel32, "GetMachineTypeAttributes")) {
    facts.haveMachineAttributes = true;
    for (int i = 0; i < 3; ++i) {
      int attributes = 0;
      // A failed query leaves the entry at 0, which adds no bit later.
      if (SUCCEEDED(getAttributes(kMachines[i], &attributes))) facts.machineAttributes[i] = static_cast<uint32_t>(attributes);
    }
  }
  return facts;
}

uint32_t CpuBitOfArchitecture(WORD architecture) {
  switch (architecture) {
    case PROCESSOR_ARCHITECTURE_INTEL: return kCpuX86;
    case PROCESSOR_ARCHITECTURE_AMD64: return kCpuX64;
    case PROCESSOR_ARCHITECTURE_ARM64: return kCpuArm64;
    default: return 0;
  }
}

uint32_t CpuBitOfMachine(USHORT machine) {
  switch (machine) {
    case IMAGE_FILE_MACHINE_I386: return kCpuX86;
    case IMAGE_FILE_MACHINE_AMD64: return kCpuX64;
    case IMAGE_FILE_MACHINE_ARM64: return kCpuArm64;
    default: return 0;
  }
}

uint32_t ActiveCpuOf(const CpuFacts& facts) { return CpuBitOfArchitecture(facts.nativeArchitecture); }

uint32_t SupportedCpusOf(const CpuFacts& facts) {
  // An x86 process on x64 Windows starts with 0x100 | 0x1 | 0x100 = 0x101; the optional facts
  // below can only add bits.
  uint32_t bits = kCpuX64 | CpuBitOfArchitecture(facts.emulatedArchitecture) |
                  CpuBitOfArchitecture(facts.nativeArchitecture);
  if (facts.haveProcessMachines) bits |= CpuBitOfMachine(facts.nativeMachine);
  if (facts.haveMachineAttributes)
    for (int i = 0; i < 3; ++i)
      if (facts.machineAttributes[i] & (kMachineUserEnabled | kMachineWow64Container)) bits |= CpuBitOfMachine(kMachines[i]);
  return bits;
}

}  // namespace vel
