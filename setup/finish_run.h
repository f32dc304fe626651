#pragma once
// The second half of the run driver: after the main sequences, the log gets
// its final name, a completed installation is committed and its database
// saved into the product cache (or, after a removal, the cached database is
// deleted and the final cleanup follows), anything else is rolled back; then
// the font change is broadcast and the restart is decided.
#include <string>

namespace vel {

struct SetupDatabase;

// False without a database. Otherwise ends in run phase 4 with the exit
// code, reboot option and reboot state reloaded from their variables, and
// the reboot-at-exit flag decided; true.
bool FinishRun();

// A fresh package's stored files move from the working folder into the
// "Cache" folder of the product cache folder (created with its parents); the
// ExtractedPath of each moved file names its new place (trace 0x74041 with
// both paths). A file that cannot be moved is traced as 0x7A046 "%s|%s|%lu"
// and stays where it was.
void MoveStoredFilesToCache(SetupDatabase& db);

// "Setup.dat" in the product cache folder (409 VelProductFolder).
std::wstring CachedDatabasePath(SetupDatabase& db);

}  // namespace vel
