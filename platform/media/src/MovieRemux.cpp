/*
 * Copies the video and audio tracks of an MPEG-4 movie that may have been cut off, such as the
 * fragmented file of a writer that stopped part-way, into a new MPEG-4 file with its index at the
 * front, without re-encoding. The source is opened and probed, and each video or audio track gets
 * a twin in the target with the same parameters and time base before the header is written.
 * Packets are then copied one by one and rescaled to the target's time bases. Other tracks are
 * skipped, as is any sample marked corrupt or running to the end of the source file. At least one
 * sample must be copied before the trailer is written.
 */
#include "platform/media/MovieWriter.h"

#include "FFmpegSupport.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace platform::media {

namespace {

struct InputContextDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using InputContextPointer = std::unique_ptr<AVFormatContext, InputContextDeleter>;

// Opens and probes the source. The context is owned as soon as it exists, so a failed probe still
// closes it; when avformat_open_input itself fails, it frees the context on its own.
InputContextPointer openSource(const std::filesystem::path& source)
{
    AVFormatContext* context = nullptr;
    check(avformat_open_input(&context, fileURL(source).c_str(), nullptr, nullptr),
          "cannot read the movie");
    InputContextPointer input(context);
    check(avformat_find_stream_info(input.get(), nullptr), "cannot read the movie's tracks");
    return input;
}

// Each source track's place in the target, or -1 for a track that is not copied.
std::vector<int> copyTracks(const AVFormatContext& input, AVFormatContext& output)
{
    // Sized to every source track, with -1 for subtitle, data and other kinds, so the copy loop
    // can index it directly by a packet's stream index.
    std::vector<int> targets(input.nb_streams, -1);
    for (unsigned index = 0; index < input.nb_streams; ++index) {
        const AVStream& source = *input.streams[index];
        const AVMediaType type = source.codecpar->codec_type;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) {
            continue;
        }
        AVStream* target = avformat_new_stream(&output, nullptr);
        if (target == nullptr) {
            throw MediaError("cannot add a track to the movie");
        }
        check(avcodec_parameters_copy(target->codecpar, source.codecpar),
              "cannot describe a track");
        // The tag of the source's container need not be the target's.
        target->codecpar->codec_tag = 0;
        // These time bases are only requests, and the muxer may change them when the header is
        // written. That is why each packet is rescaled against the target stream's time base
        // afterwards.
        target->time_base = source.time_base;
        target->avg_frame_rate = source.avg_frame_rate;
        target->r_frame_rate = source.r_frame_rate;
        targets[index] = target->index;
    }
    return targets;
}

} // namespace

// Throws MediaError if the source cannot be measured or opened, holds no video or audio track, or
// yields no whole sample.
void remuxIntoPlainMovie(const std::filesystem::path& source, const std::filesystem::path& target)
{
    silenceLibraries();
    std::error_code sizeError;
    // The size is taken before opening, so each packet's byte position can be compared with the
    // end of the file.
    const auto sourceBytes =
        static_cast<std::int64_t>(std::filesystem::file_size(source, sizeError));
    if (sizeError) {
        throw MediaError("cannot read the movie: " + sizeError.message());
    }
    const InputContextPointer input = openSource(source);

    AVFormatContext* made = nullptr;
    check(avformat_alloc_output_context2(&made, nullptr, "mp4", fileURL(target).c_str()),
          "cannot make an MPEG-4 muxer");
    const OutputContextPointer output(made);
    const std::vector<int> targets = copyTracks(*input, *output);
    if (output->nb_streams == 0) {
        throw MediaError("the movie holds no video or audio track");
    }
    // The target file is created only after the source is shown to hold a track worth copying.
    check(avio_open(&output->pb, fileURL(target).c_str(), AVIO_FLAG_WRITE),
          "cannot create the movie file");
    AVDictionary* options = nullptr;
    // The index goes in front, so that a player starts before it has read the whole file.
    av_dict_set(&options, "movflags", "+faststart+write_colr", 0);
    const int opened = avformat_write_header(output.get(), &options);
    av_dict_free(&options);
    check(opened, "cannot write the movie header");

    const PacketPointer packet(av_packet_alloc());
    if (!packet) {
        throw MediaError("out of memory for a packet");
    }
    std::int64_t copied = 0;
    // A read error is where a killed writer stopped: what came before it is the movie.
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        const int sourceIndex = packet->stream_index;
        // A sample that reaches the end of a cut-off file may be only part of one.
        const bool reachesTheEnd = packet->pos >= 0 && packet->pos + packet->size >= sourceBytes;
        const bool corrupt = (packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
        // Packets of uncopied tracks, of an index outside the map, or judged incomplete or corrupt
        // are released and skipped, and the loop goes on to the next.
        if (sourceIndex < 0 || static_cast<unsigned>(sourceIndex) >= targets.size() ||
            targets[static_cast<std::size_t>(sourceIndex)] < 0 || reachesTheEnd || corrupt) {
            av_packet_unref(packet.get());
            continue;
        }
        AVStream* const targetStream = output->streams[targets[std::size_t(sourceIndex)]];
        av_packet_rescale_ts(packet.get(), input->streams[sourceIndex]->time_base,
                             targetStream->time_base);
        packet->stream_index = targetStream->index;
        // The source's byte position means nothing in the target, so it is cleared for the muxer
        // to work out its own.
        packet->pos = -1;
        const int written = av_interleaved_write_frame(output.get(), packet.get());
        av_packet_unref(packet.get());
        check(written, "cannot write to the movie file");
        ++copied;
    }
    if (copied == 0) {
        throw MediaError("the movie holds no whole sample");
    }
    check(av_write_trailer(output.get()), "cannot complete the movie file");
    check(avio_closep(&output->pb), "cannot close the movie file");
}

} // namespace platform::media
