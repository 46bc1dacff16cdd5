/*
 * Wraps content in a vertical scroll node, creating a fresh scroll position when the caller
 * supplies none.
 */
#include "platform/ui/ScrollView.h"

#include "ViewNode.h"

#include <utility>

namespace platform::ui {

View verticalScrollView(View content, std::shared_ptr<ScrollPosition> position,
                        ScrollIndicators indicators)
{
    if (position == nullptr) {
        position = std::make_shared<ScrollPosition>();
    }
    return makeView({ScrollNode{std::move(position), indicators, std::move(content)}});
}

} // namespace platform::ui
