/*
 * Encodes RGBA or BGRA frames into H.264 and optional mono or stereo float sound into stereo AAC,
 * writing both as tracks of an MPEG-4 file, either plain or fragmented. The constructor checks the
 * settings, then opens the file, the video encoder, and the audio encoder with its resampler, and
 * writes the header, in that order, because every track must exist before the header. Each
 * appended frame is converted to YUV 4:2:0 by a scaler that is rebuilt only when the source shape
 * changes, then encoded. Sound is resampled into per-channel buffers and sent to the encoder in
 * whole encoder frames. Every packet an encoder returns is rescaled to its track's time base and
 * interleaved into the file. finish drains both encoders, writes the trailer and closes the file,
 * after which every append throws.
 */
#include "platform/media/MovieWriter.h"

#include "FFmpegSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace platform::media {

namespace {

// Maps the profile to the text libx264 takes. A value outside the three enumerators falls back to
// main.
const char* profileName(VideoProfile profile)
{
    switch (profile) {
    case VideoProfile::baseline:
        return "baseline";
    case VideoProfile::main:
        return "main";
    case VideoProfile::high:
        return "high";
    }
    return "main";
}

// Any layout other than rgba is taken as BGRA. Both are four bytes a pixel, as
// FramePixels::isWellFormed assumes.
AVPixelFormat pixelFormat(PixelLayout layout)
{
    return layout == PixelLayout::rgba ? AV_PIX_FMT_RGBA : AV_PIX_FMT_BGRA;
}

// Rejects settings before any file is created. A 1920x1080 movie at 30 frames a second passes,
// while a width of 1921 or a rate of 0 throws. A thread count of 0 is accepted and handed to the
// encoder as it is.
void checkVideoSettings(const VideoSettings& video)
{
    // 4:2:0 needs even sides; the limits keep every size computation far from overflow.
    constexpr std::uint32_t largestSide = 8192;
    if (video.width == 0 || video.height == 0 || video.width % 2 != 0 || video.height % 2 != 0 ||
        video.width > largestSide || video.height > largestSide) {
        throw MediaError("the movie size must be even and between 2 and 8192 pixels a side");
    }
    if (video.framesPerSecond < 1 || video.framesPerSecond > 1000) {
        throw MediaError("the frame rate must be 1 to 1000 frames per second");
    }
    if (video.averageBitRate <= 0 || video.maximumKeyFrameInterval < 0 || video.threadCount < 0) {
        throw MediaError("the bit rate must be positive, the key-frame interval not negative");
    }
    if (!(video.fragmentSeconds == 0.0 ||
          (video.fragmentSeconds >= 0.05 && video.fragmentSeconds <= 600.0))) {
        throw MediaError("fragments must last 0.05 to 600 seconds, or 0 for none");
    }
}

// The output rate and bit rate go to the AAC encoder. The input rate is later rounded to whole
// hertz for the resampler, so 44100.4 becomes 44100. Only one or two input channels fit the
// two-slot plane arrays used in appendAudio and resample.
void checkAudioSettings(const AudioSettings& audio)
{
    if (audio.sampleRate < 8000 || audio.sampleRate > 96000 || audio.bitRate <= 0) {
        throw MediaError("the audio rate must be 8 to 96 kHz and the bit rate positive");
    }
    if (!std::isfinite(audio.inputSampleRate) || audio.inputSampleRate < 1000.0 ||
        audio.inputSampleRate > 384000.0 ||
        (audio.inputChannelCount != 1 && audio.inputChannelCount != 2)) {
        throw MediaError("the appended sound must be mono or stereo at 1 to 384 kHz");
    }
}

} // namespace

// Holds every FFmpeg object of one movie and the state carried between appends. Members are
// destroyed in reverse order, so the resampler, scaler, packet, frames and codecs go before
// output, whose deleter closes any file it still holds.
struct MovieWriter::Encoder {
    VideoSettings video;
    std::optional<AudioSettings> audio;

    OutputContextPointer output;
    CodecContextPointer videoCodec;
    CodecContextPointer audioCodec;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    FramePointer videoFrame;
    FramePointer audioFrame;
    PacketPointer packet;

    ScalerPointer scaler;
    // The source the scaler was set up for; it is rebuilt when a frame differs.
    std::uint32_t scalerWidth = 0;
    std::uint32_t scalerHeight = 0;
    PixelLayout scalerLayout = PixelLayout::bgra;

    ResamplerPointer resampler;
    // Converted sound waiting for a whole encoder frame, per output channel.
    std::array<std::vector<float>, 2> pendingAudio;
    // Samples handed to the AAC encoder so far, at the output rate. It is also the pts of the next
    // audio frame.
    std::int64_t audioSamplesEncoded = 0;
    // Frames taken by appendAudio at the input rate, before resampling. appendedAudioSeconds
    // divides this count by the input rate.
    std::int64_t audioInputFrames = 0;

    // Pts of the last video frame sent, or -1 before the first, so index 0 is the smallest index
    // allowed.
    std::int64_t lastFrameIndex = -1;
    // Set at the start of finish. Once it is true, every append and any second finish throws.
    bool finished = false;

    void openOutput(const std::filesystem::path& file);
    // MPEG-4 keeps the decoder set-up in the track header rather than in the stream.
    void askForGlobalHeader(AVCodecContext& codec) const;
    AVStream* addTrack(const AVCodecContext& codec);
    void openVideo();
    void openAudio();
    void writeHeader();

    void convertFrame(const FramePixels& frame);
    // Converts planar input (nullptr drains the resampler) onto the end of pendingAudio.
    void resample(const std::uint8_t* const* input, int frames);
    void encodeVideo(AVFrame* frame);
    void encodeAudioFrames(bool flushPartial);
    void encodeAudio(AVFrame* frame);
    void writePackets(AVCodecContext* codec, AVStream* stream);
};

// Creates the file as soon as the muxer exists, before either encoder is opened, so an unwritable
// path fails the constructor at this step.
void MovieWriter::Encoder::openOutput(const std::filesystem::path& file)
{
    AVFormatContext* context = nullptr;
    const std::string url = fileURL(file);
    check(avformat_alloc_output_context2(&context, nullptr, "mp4", url.c_str()),
          "cannot make an MPEG-4 muxer");
    output.reset(context);
    check(avio_open(&output->pb, url.c_str(), AVIO_FLAG_WRITE), "cannot create the movie file");
}

void MovieWriter::Encoder::askForGlobalHeader(AVCodecContext& codec) const
{
    if (output->oformat->flags & AVFMT_GLOBALHEADER) {
        codec.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
}

// The track copies the encoder's parameters, so it is added only after avcodec_open2 has filled
// them in. The time base set here is a request that avformat_write_header may replace, which is
// why writePackets rescales each packet to the stream's time base.
AVStream* MovieWriter::Encoder::addTrack(const AVCodecContext& codec)
{
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    if (!stream) {
        throw MediaError("cannot add a track to the movie");
    }
    check(avcodec_parameters_from_context(stream->codecpar, &codec), "cannot describe a track");
    stream->time_base = codec.time_base;
    return stream;
}

// Sets up libx264 with a time base of one frame period, so a frame's pts is its frame index. With
// no maximum key-frame interval given, the interval is one second of frames: at 30 frames a second
// gop_size is 30 and keyint_min is 25. A maximum of 10 gives 10 for both.
void MovieWriter::Encoder::openVideo()
{
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        throw MediaError("this FFmpeg has no H.264 encoder (libx264)");
    }
    videoCodec.reset(avcodec_alloc_context3(codec));
    if (!videoCodec) {
        throw MediaError("out of memory for the H.264 encoder");
    }
    AVCodecContext& context = *videoCodec;
    const int keyFrameInterval =
        video.maximumKeyFrameInterval > 0 ? video.maximumKeyFrameInterval : video.framesPerSecond;
    context.width = static_cast<int>(video.width);
    context.height = static_cast<int>(video.height);
    context.time_base = AVRational{1, video.framesPerSecond};
    context.framerate = AVRational{video.framesPerSecond, 1};
    context.pix_fmt = AV_PIX_FMT_YUV420P;
    context.bit_rate = video.averageBitRate;
    context.gop_size = keyFrameInterval;
    context.keyint_min = std::min(keyFrameInterval, 25);
    context.thread_count = video.threadCount;
    context.color_primaries = AVCOL_PRI_BT709;
    context.color_trc = AVCOL_TRC_BT709;
    context.colorspace = AVCOL_SPC_BT709;
    context.color_range = AVCOL_RANGE_MPEG;
    context.sample_aspect_ratio = AVRational{1, 1};
    if (video.pace == EncoderPace::realTime) {
        // A recording's frames come at uneven times; without reordering each packet's decode
        // time is its presentation time, so the track ends exactly where its last frame does,
        // and no frame waits in the encoder for later ones.
        context.max_b_frames = 0;
    }
    askForGlobalHeader(context);
    // Profile and preset are libx264's private options, so they go on priv_data. The real-time
    // pace takes the faster preset.
    av_opt_set(context.priv_data, "profile", profileName(video.profile), 0);
    av_opt_set(context.priv_data, "preset",
               video.pace == EncoderPace::realTime ? "veryfast" : "fast", 0);
    check(avcodec_open2(videoCodec.get(), codec, nullptr), "cannot open the H.264 encoder");

    videoStream = addTrack(*videoCodec);
    videoStream->avg_frame_rate = context.framerate;

    // One reusable YUV 4:2:0 frame at the movie's size. convertFrame writes each picture into it,
    // and finish sends it again to extend the last picture.
    videoFrame.reset(av_frame_alloc());
    if (!videoFrame) {
        throw MediaError("out of memory for a video frame");
    }
    videoFrame->format = AV_PIX_FMT_YUV420P;
    videoFrame->width = context.width;
    videoFrame->height = context.height;
    check(av_frame_get_buffer(videoFrame.get(), 0), "out of memory for a video frame");
}

// Opens an AAC encoder for planar float stereo at the output rate, with a time base of one sample,
// so an audio frame's pts counts samples. The resampler turns the mono or stereo input, at its own
// rate, into that same stereo planar format.
void MovieWriter::Encoder::openAudio()
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) {
        throw MediaError("this FFmpeg has no AAC encoder");
    }
    audioCodec.reset(avcodec_alloc_context3(codec));
    if (!audioCodec) {
        throw MediaError("out of memory for the AAC encoder");
    }
    AVCodecContext& context = *audioCodec;
    context.sample_fmt = AV_SAMPLE_FMT_FLTP;
    context.sample_rate = audio->sampleRate;
    context.bit_rate = audio->bitRate;
    context.time_base = AVRational{1, audio->sampleRate};
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    check(av_channel_layout_copy(&context.ch_layout, &stereo), "cannot set the stereo layout");
    askForGlobalHeader(context);
    check(avcodec_open2(audioCodec.get(), codec, nullptr), "cannot open the AAC encoder");

    audioStream = addTrack(*audioCodec);

    // FFmpeg 5.1 takes the layouts through pointers to non-const.
    AVChannelLayout inputLayout = AV_CHANNEL_LAYOUT_STEREO;
    if (audio->inputChannelCount == 1) {
        inputLayout = AV_CHANNEL_LAYOUT_MONO;
    }
    SwrContext* resampler = nullptr;
    check(swr_alloc_set_opts2(&resampler, &context.ch_layout, AV_SAMPLE_FMT_FLTP,
                              context.sample_rate, &inputLayout, AV_SAMPLE_FMT_FLTP,
                              static_cast<int>(std::lround(audio->inputSampleRate)), 0, nullptr),
          "cannot make the audio resampler");
    // The resampler is owned before swr_init runs, so it is still freed if initialisation fails.
    this->resampler.reset(resampler);
    check(swr_init(resampler), "cannot start the audio resampler");

    // The audio frame gets its buffer anew for each encoder frame in encodeAudioFrames, since the
    // last frame may be shorter than the rest.
    audioFrame.reset(av_frame_alloc());
    if (!audioFrame) {
        throw MediaError("out of memory for an audio frame");
    }
}

void MovieWriter::Encoder::writeHeader()
{
    AVDictionary* options = nullptr;
    if (video.fragmentSeconds > 0.0) {
        // An empty index up front, then self-contained fragments, each written out (and the
        // file's buffer flushed) as soon as it is complete; the interleaving waits no longer
        // than a fragment for a track that has fallen silent.
        const auto fragmentMicroseconds =
            static_cast<std::int64_t>(std::llround(video.fragmentSeconds * 1e6));
        av_dict_set(&options, "movflags", "+write_colr+empty_moov+frag_keyframe+default_base_moof",
                    0);
        av_dict_set_int(&options, "frag_duration", fragmentMicroseconds, 0);
        av_dict_set(&options, "flush_packets", "1", 0);
        output->max_interleave_delta = fragmentMicroseconds;
    } else {
        av_dict_set(&options, "movflags", "+write_colr", 0);
    }
    const int result = avformat_write_header(output.get(), &options);
    av_dict_free(&options);
    check(result, "cannot write the movie header");
}

// Converts one frame's pixels into videoFrame at the movie's size. The scaler is kept across
// frames and rebuilt only when the width, height or layout changes. For a 1920x1080 movie, a
// 1280x720 source is scaled bicubic, and a 1920x1080 source is only converted.
void MovieWriter::Encoder::convertFrame(const FramePixels& frame)
{
    if (!frame.isWellFormed()) {
        throw MediaError("the frame's pixels do not match its size");
    }
    if (!scaler || frame.width != scalerWidth || frame.height != scalerHeight ||
        frame.layout != scalerLayout) {
        // Bicubic only pays when the frame is resized; at the movie's size it only subsamples
        // the chroma.
        const bool resized = frame.width != video.width || frame.height != video.height;
        scaler.reset(sws_getContext(static_cast<int>(frame.width), static_cast<int>(frame.height),
                                    pixelFormat(frame.layout), static_cast<int>(video.width),
                                    static_cast<int>(video.height), AV_PIX_FMT_YUV420P,
                                    resized ? SWS_BICUBIC : SWS_BILINEAR, nullptr, nullptr,
                                    nullptr));
        if (!scaler) {
            throw MediaError("cannot convert frames of this size");
        }
        // Full-range RGB in, BT.709 limited range out, matching the tags of the stream.
        const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
        // Unity contrast and saturation in 16.16 fixed point, with no brightness change.
        sws_setColorspaceDetails(scaler.get(), coefficients, 1, coefficients, 0, 0, 1 << 16,
                                 1 << 16);
        scalerWidth = frame.width;
        scalerHeight = frame.height;
        scalerLayout = frame.layout;
    }
    // The encoder may still hold the frame's buffer from the last send. Making the frame writable
    // gives it a buffer of its own before sws_scale overwrites the pixels.
    check(av_frame_make_writable(videoFrame.get()), "out of memory for a video frame");
    // One packed plane of four-byte pixels. bytesPerRow may exceed width times 4 when rows are
    // padded.
    const std::uint8_t* sourcePlanes[1] = {frame.bytes.data()};
    const int sourceStrides[1] = {static_cast<int>(frame.bytesPerRow)};
    sws_scale(scaler.get(), sourcePlanes, sourceStrides, 0, static_cast<int>(frame.height),
              videoFrame->data, videoFrame->linesize);
}

// Grows both pending buffers by the resampler's upper bound for this input so swr_convert writes
// straight into them, then trims them to what came out. With 1000 pending and a bound of 1100 they
// reach 2100, and 1024 produced leaves 2024. On failure the whole reservation is trimmed before
// check throws.
void MovieWriter::Encoder::resample(const std::uint8_t* const* input, int frames)
{
    const int capacity = swr_get_out_samples(resampler.get(), frames);
    check(capacity, "the audio resampler failed");
    // Nothing can come out, as when draining a resampler that holds nothing, so the buffers are
    // left as they are.
    if (capacity == 0) {
        return;
    }
    std::array<std::uint8_t*, 2> outputPlanes{};
    for (std::size_t channel = 0; channel < pendingAudio.size(); ++channel) {
        std::vector<float>& pending = pendingAudio[channel];
        pending.resize(pending.size() + static_cast<std::size_t>(capacity));
        outputPlanes[channel] =
            reinterpret_cast<std::uint8_t*>(pending.data() + pending.size() - capacity);
    }
    const int produced = swr_convert(resampler.get(), outputPlanes.data(), capacity,
                                     const_cast<const std::uint8_t**>(input), frames);
    for (auto& pending : pendingAudio) {
        pending.resize(pending.size() - static_cast<std::size_t>(capacity - std::max(produced, 0)));
    }
    check(produced, "the audio resampler failed");
}

// Writes every packet the encoder has ready. EAGAIN means it wants more input and EOF that a drain
// is complete, and neither is an error. A packet without a duration gets one frame period for
// video or one encoder frame of samples for audio.
void MovieWriter::Encoder::writePackets(AVCodecContext* codec, AVStream* stream)
{
    while (true) {
        const int result = avcodec_receive_packet(codec, packet.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
            return;
        }
        check(result, "the encoder failed");
        if (packet->duration == 0) {
            packet->duration = codec == videoCodec.get() ? 1 : codec->frame_size;
        }
        av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        const int written = av_interleaved_write_frame(output.get(), packet.get());
        // The reused packet is emptied before the write result is checked, so it holds nothing
        // even when check throws.
        av_packet_unref(packet.get());
        check(written, "cannot write to the movie file");
    }
}

void MovieWriter::Encoder::encodeVideo(AVFrame* frame)
{
    check(avcodec_send_frame(videoCodec.get(), frame), "the H.264 encoder refused a frame");
    writePackets(videoCodec.get(), videoStream);
}

void MovieWriter::Encoder::encodeAudio(AVFrame* frame)
{
    check(avcodec_send_frame(audioCodec.get(), frame), "the AAC encoder refused a frame");
    writePackets(audioCodec.get(), audioStream);
}

// Sends pending sound to the encoder in frames of frame_size samples. With a frame_size of 1024
// and 2500 pending, two frames go out and 452 samples wait for a later call. With flushPartial,
// those 452 go out as a third frame. It holds 452 samples if the encoder takes a short last frame,
// otherwise 1024 with 572 zeros after them.
void MovieWriter::Encoder::encodeAudioFrames(bool flushPartial)
{
    const auto frameSize = static_cast<std::size_t>(audioCodec->frame_size);
    const bool takesSmallLastFrame =
        (audioCodec->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
    // Both channels always grow and shrink together, so the first channel's count stands for both.
    const std::size_t pendingCount = pendingAudio[0].size();
    std::size_t consumed = 0;
    while (pendingCount - consumed >= frameSize || (flushPartial && consumed < pendingCount)) {
        const std::size_t available = std::min(frameSize, pendingCount - consumed);
        const std::size_t samples = takesSmallLastFrame ? available : frameSize;
        av_frame_unref(audioFrame.get());
        audioFrame->format = AV_SAMPLE_FMT_FLTP;
        audioFrame->sample_rate = audioCodec->sample_rate;
        audioFrame->nb_samples = static_cast<int>(samples);
        check(av_channel_layout_copy(&audioFrame->ch_layout, &audioCodec->ch_layout),
              "cannot set the stereo layout");
        check(av_frame_get_buffer(audioFrame.get(), 0), "out of memory for an audio frame");
        for (std::size_t channel = 0; channel < pendingAudio.size(); ++channel) {
            auto* target = reinterpret_cast<float*>(audioFrame->data[channel]);
            const float* source = pendingAudio[channel].data() + consumed;
            std::copy_n(source, available, target);
            std::fill(target + available, target + samples, 0.0f);
        }
        consumed += available;
        // The pts counts output samples from the start, so audio frames follow each other without
        // gaps, whatever the timing of the appends.
        audioFrame->pts = audioSamplesEncoded;
        audioSamplesEncoded += static_cast<std::int64_t>(samples);
        encodeAudio(audioFrame.get());
    }
    // Consumed samples are erased from the front once, after the loop, rather than after each
    // frame.
    for (auto& pending : pendingAudio) {
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(consumed));
    }
}

// A frame of four-byte pixels fits its bytes when every row but the last has bytesPerRow bytes and
// the last has at least width times 4. A 100x50 frame with 416 bytes a row needs 416 * 49 + 400 =
// 20784 bytes. bytesPerRow must fit the int stride that swscale takes.
bool FramePixels::isWellFormed() const
{
    constexpr std::uint32_t largestSide = 16384;
    if (width == 0 || height == 0 || width > largestSide || height > largestSide) {
        return false;
    }
    const std::uint64_t rowBytes = std::uint64_t{width} * 4;
    return bytesPerRow >= rowBytes &&
           bytesPerRow <= static_cast<std::uint32_t>(std::numeric_limits<int>::max()) &&
           bytes.size() >= std::uint64_t{bytesPerRow} * (height - 1) + rowBytes;
}

// Tells whether this FFmpeg has libx264, without opening an encoder or a file.
bool MovieWriter::canEncodeH264()
{
    silenceLibraries();
    return avcodec_find_encoder_by_name("libx264") != nullptr;
}

// Settings are checked before the file is created, so bad settings leave no file behind. After
// that the order is fixed: the output context must exist before the encoders consult its flags and
// add tracks, and the header needs every track. If any step throws, the Encoder's owning pointers
// free whatever was made.
MovieWriter::MovieWriter(const std::filesystem::path& file, const VideoSettings& video,
                         const std::optional<AudioSettings>& audio)
    : m_encoder(std::make_unique<Encoder>())
{
    silenceLibraries();
    checkVideoSettings(video);
    if (audio) {
        checkAudioSettings(*audio);
    }
    m_encoder->video = video;
    m_encoder->audio = audio;
    m_encoder->packet.reset(av_packet_alloc());
    if (!m_encoder->packet) {
        throw MediaError("out of memory for a packet");
    }
    m_encoder->openOutput(file);
    m_encoder->openVideo();
    if (audio) {
        m_encoder->openAudio();
    }
    m_encoder->writeHeader();
}

MovieWriter::~MovieWriter() = default;

const VideoSettings& MovieWriter::videoSettings() const
{
    return m_encoder->video;
}

// Frame indices are video pts in frame periods, so they must grow but may skip numbers.
// lastFrameIndex is updated only after convertFrame succeeds, so a frame that fails the pixel
// check can be retried with the same index.
void MovieWriter::appendVideoFrame(const FramePixels& frame, std::int64_t frameIndex)
{
    Encoder& encoder = *m_encoder;
    if (encoder.finished) {
        throw MediaError("the movie is already finished");
    }
    if (frameIndex <= encoder.lastFrameIndex) {
        throw MediaError("frame indices must grow");
    }
    encoder.convertFrame(frame);
    encoder.videoFrame->pts = frameIndex;
    encoder.lastFrameIndex = frameIndex;
    encoder.encodeVideo(encoder.videoFrame.get());
}

// Takes one span per input channel, all of equal length, at the input rate and channel count given
// at construction. An empty append does nothing. The size limit keeps the frame count well inside
// the int that the resampler calls take.
void MovieWriter::appendAudio(std::span<const std::span<const float>> channels)
{
    Encoder& encoder = *m_encoder;
    if (encoder.finished) {
        throw MediaError("the movie is already finished");
    }
    if (!encoder.audio) {
        throw MediaError("the movie has no audio track");
    }
    if (channels.size() != encoder.audio->inputChannelCount) {
        throw MediaError("wrong number of audio channels");
    }
    const std::size_t frames = channels[0].size();
    for (const auto& channel : channels) {
        if (channel.size() != frames) {
            throw MediaError("audio channels of different lengths");
        }
    }
    if (frames == 0) {
        return;
    }
    if (frames > static_cast<std::size_t>(std::numeric_limits<int>::max() / 2)) {
        throw MediaError("too much sound in one call");
    }
    // For mono input the second slot stays null.
    std::array<const std::uint8_t*, 2> inputPlanes{};
    for (std::size_t channel = 0; channel < channels.size(); ++channel) {
        inputPlanes[channel] = reinterpret_cast<const std::uint8_t*>(channels[channel].data());
    }
    encoder.resample(inputPlanes.data(), static_cast<int>(frames));
    encoder.audioInputFrames += static_cast<std::int64_t>(frames);
    encoder.encodeAudioFrames(false);
}

// Counts sound appended at the input rate, not sound encoded. For example, 96000 frames at 48000
// Hz gives 2.0 seconds, even while some of it still waits in pendingAudio.
double MovieWriter::appendedAudioSeconds() const
{
    if (!m_encoder->audio) {
        return 0.0;
    }
    return static_cast<double>(m_encoder->audioInputFrames) / m_encoder->audio->inputSampleRate;
}

// Drains both encoders into the file, writes the trailer and closes the file. finished is set
// before any of this, so a finish that throws part-way cannot be repeated.
void MovieWriter::finish(std::optional<std::int64_t> endFrameIndex)
{
    Encoder& encoder = *m_encoder;
    if (encoder.finished) {
        throw MediaError("the movie is already finished");
    }
    encoder.finished = true;
    // The last frame lasts one frame period; showing it longer takes a repeat of it.
    if (endFrameIndex && encoder.lastFrameIndex >= 0 &&
        *endFrameIndex - 1 > encoder.lastFrameIndex) {
        check(av_frame_make_writable(encoder.videoFrame.get()), "out of memory for a video frame");
        encoder.videoFrame->pts = *endFrameIndex - 1;
        encoder.lastFrameIndex = *endFrameIndex - 1;
        encoder.encodeVideo(encoder.videoFrame.get());
    }
    // A null frame starts the encoder's drain, and writePackets writes out every frame it still
    // holds.
    encoder.encodeVideo(nullptr);
    if (encoder.audio) {
        // What the resampler holds back for its filter comes out now.
        encoder.resample(nullptr, 0);
        // The remainder goes out as a last, possibly short, frame before the AAC encoder is
        // drained.
        encoder.encodeAudioFrames(true);
        encoder.encodeAudio(nullptr);
    }
    // The trailer is written only once every packet is in. Closing the file here rather than in
    // the deleter lets a close error reach the caller.
    check(av_write_trailer(encoder.output.get()), "cannot complete the movie file");
    check(avio_closep(&encoder.output->pb), "cannot close the movie file");
}

} // namespace platform::media
