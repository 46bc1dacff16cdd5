#pragma once

// The clip export's own failures, in the "TallowickClipper" domain. Failures of the file system
// and of the movie writer pass through as their own errors.

#include <stdexcept>
#include <string>

class ClipperError : public std::runtime_error {
public:
    static constexpr const char* domain = "TallowickClipper";

    enum class Code {
        cannotAttachInput = 1,
        writerFailed = 2,
    };

    explicit ClipperError(Code code);

    Code code() const { return m_code; }
    // "Cannot attach AVAssetWriterInput" or "AVAssetWriter failed".
    const char* localizedDescription() const { return what(); }

private:
    Code m_code;
};
