/*
 * Exception that carries a ClipperError code, with its message chosen from that code by
 * descriptionOf.
 */
#include "TallowickCreatorStudio/CreatorStudio/ClipperError.h"

namespace {

const char* descriptionOf(ClipperError::Code code)
{
    switch (code) {
    case ClipperError::Code::cannotAttachInput:
        return "Cannot attach AVAssetWriterInput";
    case ClipperError::Code::writerFailed:
        return "AVAssetWriter failed";
    }
    // A value outside the named codes gets the writer-failure text.
    return "AVAssetWriter failed";
}

} // namespace

ClipperError::ClipperError(Code code)
    : std::runtime_error(descriptionOf(code))
    , m_code(code)
{
}
