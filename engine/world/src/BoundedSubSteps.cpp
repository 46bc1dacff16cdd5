#include "engine/world/BoundedSubSteps.h"

#include <algorithm>
#include <cmath>

std::int64_t BoundedSubSteps::countFor(float span, float longest)
{
    // Written so that a span that is not a number takes no step.
    if (!(span > 0.0f) || !std::isfinite(span)) {
        return 0;
    }
    if (!(longest > 0.0f)) {
        return 1;
    }
    const double count = std::ceil(static_cast<double>(span) / static_cast<double>(longest));
    return static_cast<std::int64_t>(std::min(count, static_cast<double>(largestCount)));
}
