#pragma once
// The sequence runner: executes the actions of an action sequence ("aseq",
// or a prerequisite "preh" that derives from it) in order, following the
// control results of the dispatcher (transfer, previous, previous dialog,
// terminate, jump), nesting up to 16 deep, inside the structured-exception
// frame that ends only the current sequence.
#include <cstdint>
#include <vector>

namespace vel {

struct SetupDatabase;
struct Record;
struct EventBlock;

inline constexpr int32_t kSequenceDepthLimit = 16;

// Runs one sequence with the caller's progress context (null for the main
// sequences). Returns 0 (completed, terminated, or ended by a failing
// action), -2 (missing database or sequence, or a dangling transfer target),
// -3 (a structured exception ended it; exit code -1 is set), -4 (cancelled)
// or -5 (aborted, or the nesting limit: the 17th nested run is refused with
// an engine failure report).
int32_t RunActionSequence(SetupDatabase* db, Record* sequence, const EventBlock* context);

// The same for the sequence with this id (the product's MainSequence and
// ExecuteSequence); -2 when it is not a sequence.
int32_t RunActionSequenceById(SetupDatabase& db, uint64_t id, const EventBlock* context);

// The first listed sequence whose EventId equals eventId; null when none
// (references that do not resolve to a sequence are passed over).
Record* FindSequenceByEvent(SetupDatabase& db, const std::vector<uint64_t>& sequences, uint32_t eventId);

}  // namespace vel
