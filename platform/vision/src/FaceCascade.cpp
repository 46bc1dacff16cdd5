#include "platform/vision/PersonSegmentation.h"

namespace platform::vision {

// Without OpenCV: options naming the default cascade are made long before anything segments.
std::filesystem::path defaultFaceCascadePath()
{
    return "/usr/share/opencv4/lbpcascades/lbpcascade_frontalface_improved.xml";
}

} // namespace platform::vision
