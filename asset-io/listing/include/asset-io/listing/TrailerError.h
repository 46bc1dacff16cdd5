#pragma once

// The trailer writer's own failure, in the "VollaryTrailer" domain. Failures of the file system
// pass through as their own errors.

#include <stdexcept>
#include <string>

class TrailerError : public std::runtime_error {
public:
    static constexpr const char* domain = "VollaryTrailer";

    enum class Code {
        cannotStartWriting = 1,
    };

    TrailerError(Code code, const std::string& reason);

    Code code() const { return m_code; }

private:
    Code m_code;
};
