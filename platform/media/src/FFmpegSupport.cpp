#include "FFmpegSupport.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <array>
#include <mutex>

namespace platform::media {

int check(int result, const char* what)
{
    if (result >= 0) {
        return result;
    }
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    av_strerror(result, text.data(), text.size());
    throw MediaError(std::string(what) + ": " + text.data());
}

std::string fileURL(const std::filesystem::path& file)
{
    // The "file:" prefix keeps a name with a colon from being read as another protocol.
    return "file:" + file.string();
}

void silenceLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

} // namespace platform::media
