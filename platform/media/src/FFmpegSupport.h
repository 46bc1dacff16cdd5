#pragma once

// Owning pointers for FFmpeg's objects, its error texts as MediaError, and its log kept quiet.

#include "platform/media/MovieWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <filesystem>
#include <memory>
#include <string>

namespace platform::media {

struct OutputContextDeleter {
    void operator()(AVFormatContext* context) const
    {
        if (context->pb && !(context->oformat->flags & AVFMT_NOFILE)) {
            avio_closep(&context->pb);
        }
        avformat_free_context(context);
    }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerDeleter {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct ResamplerDeleter {
    void operator()(SwrContext* context) const { swr_free(&context); }
};

using OutputContextPointer = std::unique_ptr<AVFormatContext, OutputContextDeleter>;
using CodecContextPointer = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePointer = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPointer = std::unique_ptr<AVPacket, PacketDeleter>;
using ScalerPointer = std::unique_ptr<SwsContext, ScalerDeleter>;
using ResamplerPointer = std::unique_ptr<SwrContext, ResamplerDeleter>;

// Throws MediaError("<what>: <FFmpeg's text>") for a negative result; returns it otherwise.
int check(int result, const char* what);

// The file's name as FFmpeg's file protocol takes it.
std::string fileURL(const std::filesystem::path& file);

// FFmpeg prints to standard error by default; nothing in this program logs.
void silenceLibraries();

} // namespace platform::media
