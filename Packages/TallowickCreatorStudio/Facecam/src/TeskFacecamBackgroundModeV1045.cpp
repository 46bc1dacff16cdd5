/*
 * Maps each TeskFacecamBackgroundModeV1045 value to its text and back by its position in
 * rawValues, for raw-value lookup and for JSON.
 */
#include "TallowickCreatorStudio/Facecam/TeskFacecamBackgroundModeV1045.h"

#include "RawValueCoding.h"

#include <string>

namespace {

constexpr std::array<std::string_view, 3> rawValues{"BG Occlusion", "BG Blur", "Full Cam"};

} // namespace

std::string_view rawValue(TeskFacecamBackgroundModeV1045 mode)
{
    // Indexes by the enum's underlying value, so the enumerators must run 0, 1, 2 in the order of
    // rawValues.
    return rawValues[static_cast<std::size_t>(mode)];
}

std::optional<TeskFacecamBackgroundModeV1045>
facecamBackgroundModeFromRawValue(std::string_view text)
{
    return enumerationFromRawValue<TeskFacecamBackgroundModeV1045>(rawValues, text);
}

platform::json::Value toJSON(TeskFacecamBackgroundModeV1045 mode)
{
    return std::string(rawValue(mode));
}

TeskFacecamBackgroundModeV1045 facecamBackgroundModeFromJSON(const platform::json::Value& value)
{
    return enumerationFromJSON<TeskFacecamBackgroundModeV1045>(rawValues, value,
                                                               "TeskFacecamBackgroundModeV1045");
}
