// Fixed, reproducible positions for listing media.
//
// FIXME: The promotional set-ups are not written yet: every slot leaves the world unchanged.

#include "app/BrimmochTarvelWorld.h"

void BrimmochTarvelWorld::configureForPromoScenario([[maybe_unused]] std::int64_t slotIndex) {}
