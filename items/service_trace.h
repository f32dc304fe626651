#pragma once
// The trace codes of the service items, with the arguments each line takes.
// The status format is "%s|%lu|%lu|%lu|%lu": name, state (the target state
// on the time-out line), check point, wait hint and tick count.
#include <cstdint>

namespace vel::service_trace {

inline constexpr uint32_t kManagerUnavailable = 0x7C018;  // "%lu"
inline constexpr uint32_t kOpenFailed = 0x7C019;          // "%s|%lu"
inline constexpr uint32_t kStartRequested = 0x74021;      // name
inline constexpr uint32_t kStartFailed = 0x7C01B;         // "%s|%lu"
inline constexpr uint32_t kControlSent = 0x74020;         // "%s|%u"
inline constexpr uint32_t kControlFailed = 0x7C01A;       // "%s|%u|%lu"
inline constexpr uint32_t kDependentStop = 0x72043;       // dependent, service
inline constexpr uint32_t kDependentFailed = 0x7A01F;     // "%s|%s|%lu"
inline constexpr uint32_t kDependentsUnlisted = 0x7A01E;  // "%s|%lu"
inline constexpr uint32_t kDeleted = 0x74022;             // name
inline constexpr uint32_t kDeleteFailed = 0x7C01C;        // "%s|%lu"
inline constexpr uint32_t kCreated = 0x74023;             // name, command line, account
inline constexpr uint32_t kExists = 0x7A047;              // name
inline constexpr uint32_t kReconfigured = 0x74042;        // name, command line, account
inline constexpr uint32_t kReconfigureFailed = 0x7A048;   // "%s|%s|%s|%lu"
inline constexpr uint32_t kCreateFailed = 0x7C01D;        // "%s|%s|%s|%lu"
inline constexpr uint32_t kConfigSet = 0x74043;           // "%s|%d"
inline constexpr uint32_t kConfigFailed = 0x7A034;        // "%s|%d|%lu"
inline constexpr uint32_t kStateReached = 0x72041;        // status format
inline constexpr uint32_t kStillPending = 0x72042;        // status format
inline constexpr uint32_t kUnexpectedState = 0x7A01C;     // status format
inline constexpr uint32_t kCheckPointAdvanced = 0x72060;  // status format
inline constexpr uint32_t kWaitTimedOut = 0x7A01D;        // status format
inline constexpr uint32_t kStatusQueryFailed = 0x7C034;   // "%s|%lu"

}  // namespace vel::service_trace
