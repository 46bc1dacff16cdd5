// The movie writer as a program links it: each call goes to the media module, loaded the first
// time a movie is asked for, so that a process that never writes one does not load FFmpeg.

#include "MediaModuleTable.h"

#include "platform/core/LoadableModule.h"

namespace platform::media {

namespace {

const MediaModuleTable* module()
{
    static LoadableModule loadable(PLATFORM_MEDIA_MODULE_FILE, mediaModuleEntryFunction);
    return loadable.table<MediaModuleTable>();
}

} // namespace

struct MovieWriter::Encoder {
    Encoder(const MediaModuleTable& table, ModuleMovieWriter* made)
        : module(table)
        , writer(made)
    {
    }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    ~Encoder() { module.deleteWriter(writer); }

    const MediaModuleTable& module;
    ModuleMovieWriter* const writer;
};

bool FramePixels::isWellFormed() const
{
    const auto* table = module();
    return table != nullptr && table->isWellFormed(*this);
}

bool MovieWriter::canEncodeH264()
{
    const auto* table = module();
    return table != nullptr && table->canEncodeH264();
}

void remuxIntoPlainMovie(const std::filesystem::path& source, const std::filesystem::path& target)
{
    const auto* table = module();
    if (table == nullptr) {
        throw MediaError("the media module cannot be loaded");
    }
    table->remuxIntoPlainMovie(source, target);
}

MovieWriter::MovieWriter(const std::filesystem::path& file, const VideoSettings& video,
                         const std::optional<AudioSettings>& audio)
{
    const auto* table = module();
    if (table == nullptr) {
        throw MediaError("the media module cannot be loaded");
    }
    // The module's writer is made first: when it throws, there is nothing to delete.
    ModuleMovieWriter* writer = table->makeWriter(file, video, audio);
    m_encoder = std::make_unique<Encoder>(*table, writer);
}

MovieWriter::~MovieWriter() = default;

const VideoSettings& MovieWriter::videoSettings() const
{
    return m_encoder->module.videoSettings(*m_encoder->writer);
}

void MovieWriter::appendVideoFrame(const FramePixels& frame, std::int64_t frameIndex)
{
    m_encoder->module.appendVideoFrame(*m_encoder->writer, frame, frameIndex);
}

void MovieWriter::appendAudio(std::span<const std::span<const float>> channels)
{
    m_encoder->module.appendAudio(*m_encoder->writer, channels);
}

double MovieWriter::appendedAudioSeconds() const
{
    return m_encoder->module.appendedAudioSeconds(*m_encoder->writer);
}

void MovieWriter::finish(std::optional<std::int64_t> endFrameIndex)
{
    m_encoder->module.finish(*m_encoder->writer, endFrameIndex);
}

} // namespace platform::media
