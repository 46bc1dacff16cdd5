#pragma once

// What the table link knows of an activity: the identifier that picks which sessions stream
// receives it, the metadata shown for it and the activity's own encoded form, which the hosting
// table hands to the table that joins so that both start the same thing.

#include "platform/json/Json.h"

#include <optional>
#include <string>

namespace platform::session {

enum class ActivityType { generic, playTogether };

struct GroupActivityMetadata {
    std::optional<std::string> title;
    std::optional<std::string> subtitle;
    ActivityType type = ActivityType::generic;

    friend bool operator==(const GroupActivityMetadata&, const GroupActivityMetadata&) = default;
};

struct GroupActivityDescriptor {
    std::string activityIdentifier;
    GroupActivityMetadata metadata;
    // The activity as it encodes itself; the participants decode it again.
    platform::json::Value encodedActivity;

    friend bool operator==(const GroupActivityDescriptor&,
                           const GroupActivityDescriptor&) = default;
};

// What preparing an activation found: activation preferred when the link is configured to host
// or to join, disabled when it is not, cancelled while another activation is still under way.
enum class ActivationResult { activationPreferred, activationDisabled, cancelled };

} // namespace platform::session
