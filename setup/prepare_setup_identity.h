#pragma once
// The user the setup runs as: name, domain and SID text, and the start-up
// facts that the system values of the variables read.
namespace vel {

struct SetupState;

// UserName ("UserName" when it cannot be read), UserDomain and UserSid of
// the token user.
void ReadUserIdentity(SetupState& state);

// Hands the facts gathered at start-up (OS version, edition, memory, screen,
// user SID and domain) to the variables' system values.
void PublishSystemFacts(const SetupState& state);

}  // namespace vel
