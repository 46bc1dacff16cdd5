// The media module's one exported function: the table of its entry points.

#include "MediaModuleTable.h"

namespace platform::media {

// Holds the module's own MovieWriter, whose calls run the FFmpeg side of the layer. A pointer to
// it is all the front ever holds, and the front reaches it only through the table.
struct ModuleMovieWriter {
    MovieWriter writer;
};

namespace {

// Each lambda unwraps the ModuleMovieWriter and forwards to the same-named MovieWriter member, so
// any MediaError thrown inside reaches the front's caller unchanged.
const MediaModuleTable table{
    .canEncodeH264 = &MovieWriter::canEncodeH264,
    .isWellFormed = [](const FramePixels& frame) { return frame.isWellFormed(); },
    .makeWriter =
        [](const std::filesystem::path& file, const VideoSettings& video,
           const std::optional<AudioSettings>& audio) {
            // If the MovieWriter constructor throws, the new-expression releases the memory, and
            // makeWriter returns nothing the front would have to delete.
            return new ModuleMovieWriter{MovieWriter(file, video, audio)};
        },
    .deleteWriter = [](ModuleMovieWriter* writer) { delete writer; },
    .videoSettings = [](const ModuleMovieWriter& writer) -> const VideoSettings& {
        return writer.writer.videoSettings();
    },
    .appendVideoFrame =
        [](ModuleMovieWriter& writer, const FramePixels& frame, std::int64_t frameIndex) {
            writer.writer.appendVideoFrame(frame, frameIndex);
        },
    .appendAudio =
        [](ModuleMovieWriter& writer, std::span<const std::span<const float>> channels) {
            writer.writer.appendAudio(channels);
        },
    .appendedAudioSeconds =
        [](const ModuleMovieWriter& writer) { return writer.writer.appendedAudioSeconds(); },
    .finish =
        [](ModuleMovieWriter& writer, std::optional<std::int64_t> endFrameIndex) {
            writer.writer.finish(endFrameIndex);
        },
    .remuxIntoPlainMovie = &remuxIntoPlainMovie,
};

} // namespace

} // namespace platform::media

// extern "C" keeps the name unmangled and default visibility exports it, so the loader can find it
// by the text in mediaModuleEntryFunction.
extern "C" __attribute__((visibility("default"))) const void* platform_media_module_table()
{
    // The table is a namespace-scope object, so its address stays valid for as long as the module
    // stays loaded.
    return &platform::media::table;
}
