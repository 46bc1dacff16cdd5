#include "RealismQAFiles.h"

#include "platform/core/AtomicFileWriter.h"
#include "platform/image/PNGCodec.h"

#include <exception>
#include <system_error>

namespace RealismQAFiles {

void createFolder(const std::filesystem::path& folder)
{
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
}

void writePNG(const std::filesystem::path& file, const platform::image::RGBA8Image& image)
{
    try {
        platform::image::writePNG(file, image);
    } catch (const std::exception&) {
        // A frame that cannot be stored is still audited in memory.
    }
}

void writeJSON(const std::filesystem::path& file, const platform::json::Value& value)
{
    try {
        platform::writeFileAtomically(file, platform::json::encodePretty(value));
    } catch (const std::exception&) {
        // An encoding or writing failure leaves no file and changes no verdict.
    }
}

} // namespace RealismQAFiles
