#pragma once

// How the parts of a table link say how an activation ended.

#include "platform/session/TableLinkTypes.h"

#include <system_error>

namespace platform::session {

inline TableLinkActivation activationEnded(TableLinkOutcome outcome)
{
    return {.outcome = outcome, .failureText = {}};
}

// A failure in the system's words, when it gave any.
inline TableLinkActivation activationFailed(const std::error_code& error)
{
    return {.outcome = TableLinkOutcome::failed, .failureText = error ? error.message() : ""};
}

} // namespace platform::session
