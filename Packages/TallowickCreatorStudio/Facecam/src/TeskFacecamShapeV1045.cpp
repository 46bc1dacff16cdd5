/*
 * Maps each TeskFacecamShapeV1045 value to its text and back by its position in shapeRawValues,
 * for raw-value lookup and for JSON.
 */
#include "TallowickCreatorStudio/Facecam/TeskFacecamShapeV1045.h"

#include "RawValueCoding.h"

#include <string>

namespace {

constexpr std::array<std::string_view, 3> shapeRawValues{"Cutout", "Circle", "Rounded"};

} // namespace

std::string_view rawValue(TeskFacecamShapeV1045 shape)
{
    // The cast index requires the enumerators to run 0, 1, 2 in the array's order.
    return shapeRawValues[static_cast<std::size_t>(shape)];
}

std::optional<TeskFacecamShapeV1045> facecamShapeFromRawValue(std::string_view text)
{
    return enumerationFromRawValue<TeskFacecamShapeV1045>(shapeRawValues, text);
}

platform::json::Value toJSON(TeskFacecamShapeV1045 shape)
{
    return std::string(rawValue(shape));
}

TeskFacecamShapeV1045 facecamShapeFromJSON(const platform::json::Value& value)
{
    return enumerationFromJSON<TeskFacecamShapeV1045>(shapeRawValues, value,
                                                      "TeskFacecamShapeV1045");
}
