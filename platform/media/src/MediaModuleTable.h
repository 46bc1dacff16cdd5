#pragma once

// The entry points of the media module (the FFmpeg side of this layer, a shared module loaded
// on first use): the front of the layer forwards the movie writer through this table. Both
// sides are built from the same tree at the same time, so C++ types and the MediaError
// exceptions the writer throws cross the boundary as they are. A writer the module makes is
// reached only through the table, which runs the module's code. Without the module (a broken
// installation) H.264 cannot be encoded and making a writer throws MediaError.

#include "platform/media/MovieWriter.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace platform::media {

// The module's writer; complete only inside the module.
struct ModuleMovieWriter;

struct MediaModuleTable {
    bool (*canEncodeH264)();
    bool (*isWellFormed)(const FramePixels& frame);
    ModuleMovieWriter* (*makeWriter)(const std::filesystem::path& file, const VideoSettings& video,
                                     const std::optional<AudioSettings>& audio);
    void (*deleteWriter)(ModuleMovieWriter* writer);
    const VideoSettings& (*videoSettings)(const ModuleMovieWriter& writer);
    void (*appendVideoFrame)(ModuleMovieWriter& writer, const FramePixels& frame,
                             std::int64_t frameIndex);
    void (*appendAudio)(ModuleMovieWriter& writer,
                        std::span<const std::span<const float>> channels);
    double (*appendedAudioSeconds)(const ModuleMovieWriter& writer);
    void (*finish)(ModuleMovieWriter& writer, std::optional<std::int64_t> endFrameIndex);
    void (*remuxIntoPlainMovie)(const std::filesystem::path& source,
                                const std::filesystem::path& target);
};

// The name of the module's entry function, which returns its table.
inline constexpr const char* mediaModuleEntryFunction = "platform_media_module_table";

} // namespace platform::media
