#pragma once
// The watched target folder: 426 PRIMARYFOLDER names the symbol that holds
// the main installation folder; whenever that symbol changes, 427
// PrimaryVolumePath, 428 PrimaryVolumeSpaceAvailable and 429
// PrimaryVolumeSpaceRemaining follow its volume.
#include <cstdint>

namespace vel {

struct SetupDatabase;

// What the setup core supplies for the volume symbols. Unset hooks: nothing
// is required and the free space is not reported.
struct TargetVolumeHost {
  // The bytes the planned installation needs (SetupState InstallTotal).
  uint64_t (*requiredBytes)() = nullptr;
  // The free bytes of the target volume (SetupState FreeSpace).
  void (*freeSpaceChanged)(uint64_t freeBytes) = nullptr;
};
TargetVolumeHost& TargetVolume();

// Chooses the watched symbol from 426 (none when 426 is empty or names no
// symbol) and, when there is one, updates the volume symbols.
void WatchTargetFolder(SetupDatabase& db);
// The volume symbols from the watched symbol's expansion: its root, the free
// bytes available to the caller (0 when they cannot be queried) and free
// minus required bytes (0 when required is not below free). Nothing without
// a watched symbol.
void UpdateTargetVolume(SetupDatabase& db);

}  // namespace vel
