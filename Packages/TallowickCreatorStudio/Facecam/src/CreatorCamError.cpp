/*
 * Formats the message from the code and keeps the code for code().
 */
#include "TallowickCreatorStudio/Facecam/CreatorCamError.h"

#include <string>

CreatorCamError::CreatorCamError(int code)
    : std::runtime_error("The operation couldn\u2019t be completed. (CreatorCam error " +
                         std::to_string(code) + ".)")
    , m_code(code)
{
}
