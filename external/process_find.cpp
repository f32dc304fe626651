/*
 * Searches the running processes with a visitor that takes over the first match and ends the walk.
 */
#include "external/process_find.h"

#include <utility>

#include "runtime/path_match.h"
#include "runtime/process_list.h"
#include "runtime/string_parts.h"

namespace vel {

bool FindProcessByName(TextView pattern, ProcessInfo& info) {
  bool found = false;
  ProcessVisitor visit = [&](ProcessInfo& candidate) {
    if (!MatchPath(FileNamePart(candidate.imagePath), pattern)) return true;
    // Whatever info held before is released first, and only once a match is certain.
    ReleaseProcessInfo(info);
    info.processId = candidate.processId;
    info.process = std::move(candidate.process);
    info.mainWindow = candidate.mainWindow;
    info.imagePath = std::move(candidate.imagePath);
    info.displayName = std::move(candidate.displayName);
    found = true;
    return false;
  };
  // A snapshot walk that fails after a match must not start the second walk, which could replace
  // the result.
  if (!EnumProcessesSnapshot(visit) && !found) EnumProcessesNative(visit);
  return found;
}

}  // namespace vel
