/*
 * Builds a popup with a fresh random id and fades it linearly from opacity 1 to 0 over its
 * lifetime.
 */
#include "TallowickCreatorStudio/Juice/TeskJuiceFloatingPopupV1030.h"

#include "platform/core/Uuid.h"

#include <algorithm>

TeskJuiceFloatingPopupV1030::TeskJuiceFloatingPopupV1030(std::string text, std::uint32_t colorHex,
                                                         double normalizedX, double normalizedY,
                                                         double lifetime)
    : id(platform::makeRandomUuid())
    , text(std::move(text))
    , colorHex(colorHex)
    , normalizedX(normalizedX)
    , normalizedY(normalizedY)
    , lifetime(lifetime)
{
}

double TeskJuiceFloatingPopupV1030::opacity() const
{
    // The 0.01 floor avoids a division by zero: a zero lifetime at age 0 still gives opacity 1.
    return std::max(0.0, 1.0 - age / std::max(lifetime, 0.01));
}
