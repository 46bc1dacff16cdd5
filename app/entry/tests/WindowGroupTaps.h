#pragma once

// A user's tap on an element of a window group's view layer, for the tests that drive the
// running application's window.

#include "engine/ui/shell/WindowGroup.h"

#include <gtest/gtest.h>

#include <string>

// The pointer pressed and released at the centre of the element tagged `tag`; a failure of the
// test when the layer shows no such element.
inline void tapElement(WindowGroup& group, const std::string& tag)
{
    const auto element = group.layer().element(tag);
    ASSERT_TRUE(element.has_value()) << tag;
    const platform::ui::Point centre = element->frame.center();
    for (const auto kind : {StageEvent::Kind::pointerDown, StageEvent::Kind::pointerUp}) {
        auto event = StageEvent::ofKind(kind);
        event.x = centre.x;
        event.y = centre.y;
        group.handle(event);
    }
}
