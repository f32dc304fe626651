#pragma once
// The CPU facts of the start-up: the bit of the native processor and the
// union of the CPU bits the machine can run (1 x86, 0x100 x64, 0x200 ARM64).
#include <windows.h>

#include <cstdint>

namespace vel {

enum CpuBits : uint32_t {
  kCpuX86 = 0x1,
  kCpuX64 = 0x100,
  kCpuArm64 = 0x200,
};

// What the system reports. The two functions of newer systems are bound at
// run time; a missing one leaves its facts out.
struct CpuFacts {
  WORD emulatedArchitecture = 0;  // GetSystemInfo
  WORD nativeArchitecture = 0;    // GetNativeSystemInfo
  bool haveProcessMachines = false;  // IsWow64Process2
  USHORT nativeMachine = 0;
  bool haveMachineAttributes = false;  // GetMachineTypeAttributes
  uint32_t machineAttributes[3] = {};  // x86, x64, ARM64
};

CpuFacts ReadCpuFacts();

uint32_t CpuBitOfArchitecture(WORD architecture);  // PROCESSOR_ARCHITECTURE_*
uint32_t CpuBitOfMachine(USHORT machine);          // IMAGE_FILE_MACHINE_*

// The bit of the native processor architecture.
uint32_t ActiveCpuOf(const CpuFacts& facts);
// The emulated and native architectures, the native machine of the process
// and every machine type that runs user-mode code or is a WOW64 guest; x64
// always.
uint32_t SupportedCpusOf(const CpuFacts& facts);

}  // namespace vel
