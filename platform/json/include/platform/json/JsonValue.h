#pragma once

// The JSON value type and the coder's errors, for headers that only pass values along: the
// value is declared, not defined, so that including this costs next to nothing. Units that build,
// read or encode values include platform/json/Json.h.

#include <nlohmann/json_fwd.hpp>

#include <stdexcept>
#include <string>

namespace platform::json {

// nlohmann ordered JSON: objects keep insertion order, which is a record's declaration order.
using Value = nlohmann::ordered_json;

enum class DecodingErrorKind { dataCorrupted, keyNotFound, valueNotFound, typeMismatch };

class DecodingError : public std::runtime_error {
public:
    DecodingError(DecodingErrorKind kind, std::string codingPath, std::string description);

    DecodingErrorKind kind() const { return m_kind; }
    const std::string& codingPath() const { return m_codingPath; }
    const std::string& description() const { return m_description; }

private:
    DecodingErrorKind m_kind;
    std::string m_codingPath;
    std::string m_description;
};

// A value that has no JSON text: NaN, infinity, invalid UTF-8, binary or discarded values.
class EncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace platform::json
