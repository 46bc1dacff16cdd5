/*
 * Exception that carries a TallowickClipperError code, with its message chosen from that code by
 * descriptionOf; the texts match ClipperError's code for code.
 */
#include "TallowickCreatorStudio/CreatorStudio/TallowickClipperError.h"

namespace {

const char* descriptionOf(TallowickClipperError::Code code)
{
    switch (code) {
    case TallowickClipperError::Code::cannotAttachInput:
        return "Cannot attach AVAssetWriterInput";
    case TallowickClipperError::Code::writerFailed:
        return "AVAssetWriter failed";
    }
    // A value outside the named codes gets the writer-failure text.
    return "AVAssetWriter failed";
}

} // namespace

TallowickClipperError::TallowickClipperError(Code code)
    : std::runtime_error(descriptionOf(code))
    , m_code(code)
{
}
