/*
 * Runs the ffprobe and ffmpeg programs as child processes and turns what they print into values a
 * test can check. runProgram spawns a program without a shell, collects its standard output
 * through a pipe, discards its standard error, and gives nothing back when the spawn fails or the
 * program exits with a failure. Each probing function builds an argument list, parses the JSON
 * reply with text and number, and falls back to empty strings, zeros or empty vectors for anything
 * missing or unreadable. The decoding functions return the raw output bytes instead. sineWave and
 * rootMeanSquare are plain arithmetic for making test tones and measuring their level.
 */
#include "MovieProbe.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <numbers>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so the child inherits the test's environment.
extern char** environ;

namespace platform::media::testing {

namespace {

// Runs the program with these arguments, without a shell, and returns its standard output;
// none when it cannot start or exits with a failure.
std::optional<std::string> runProgram(const std::vector<std::string>& arguments)
{
    std::array<int, 2> pipeEnds{};
    // Both ends are close-on-exec, so the child keeps only the stdout duplicate and holds no stray
    // write end that would keep the read from ever reaching end of file.
    if (pipe2(pipeEnds.data(), O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        // posix_spawn takes non-const pointers; the strings stay alive because `arguments`
        // outlives the call.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn does not search PATH, so the first argument must be a path to the program.
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end at once, otherwise read would never return 0.
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return std::nullopt;
    }
    std::string output;
    std::array<char, 65536> chunk{};
    // Reads until end of file and retries after EINTR; any other read error stops with what was
    // collected so far.
    while (true) {
        const ssize_t count = read(pipeEnds[0], chunk.data(), chunk.size());
        if (count > 0) {
            output.append(chunk.data(), static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child that was killed by a signal or exited non-zero discards any output it produced.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return output;
}

std::string text(const nlohmann::json& object, const char* key)
{
    // A missing key or a non-string value, such as a number, both give an empty string.
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// ffprobe prints most numbers as strings.
double number(const nlohmann::json& object, const char* key)
{
    // A missing key or any other JSON type gives 0. strtod keeps the leading number, so "29.97"
    // gives 29.97, and text with no leading number gives 0.
    const auto found = object.find(key);
    if (found == object.end()) {
        return 0.0;
    }
    if (found->is_number()) {
        return found->get<double>();
    }
    return found->is_string() ? std::strtod(found->get<std::string>().c_str(), nullptr) : 0.0;
}

} // namespace

// Streams are searched in ffprobe's order. The pointer refers into `streams` and stays valid only
// while that vector is unchanged; it is null when nothing matches.
const ProbedStream* ProbedMovie::firstStream(const std::string& codecType) const
{
    for (const ProbedStream& stream : streams) {
        if (stream.codecType == codecType) {
            return &stream;
        }
    }
    return nullptr;
}

std::optional<ProbedMovie> probeMovie(const std::filesystem::path& file)
{
    // -count_frames makes ffprobe decode the whole file so that nb_read_frames is filled in. The
    // "file:" prefix keeps a path containing a colon from being read as a protocol.
    const auto output =
        runProgram({VOLLARY_FFPROBE_PROGRAM, "-v", "error", "-count_frames", "-show_streams",
                    "-show_format", "-of", "json", "file:" + file.string()});
    if (!output) {
        return std::nullopt;
    }
    // Parsing runs without exceptions; malformed output yields a discarded value.
    const auto document = nlohmann::json::parse(*output, nullptr, false);
    if (document.is_discarded()) {
        return std::nullopt;
    }
    ProbedMovie movie;
    // A reply with no "format" object leaves an empty name and a duration of 0.
    const nlohmann::json format = document.value("format", nlohmann::json::object());
    movie.formatName = text(format, "format_name");
    movie.durationSeconds = number(format, "duration");
    for (const nlohmann::json& entry : document.value("streams", nlohmann::json::array())) {
        ProbedStream stream;
        stream.codecType = text(entry, "codec_type");
        stream.codecName = text(entry, "codec_name");
        stream.profile = text(entry, "profile");
        stream.width = static_cast<int>(number(entry, "width"));
        stream.height = static_cast<int>(number(entry, "height"));
        stream.pixelFormat = text(entry, "pix_fmt");
        stream.colorSpace = text(entry, "color_space");
        stream.colorTransfer = text(entry, "color_transfer");
        stream.colorPrimaries = text(entry, "color_primaries");
        stream.colorRange = text(entry, "color_range");
        // This stays as text because it is a ratio; number would read "30000/1001" as 30000.
        stream.averageFrameRate = text(entry, "avg_frame_rate");
        stream.frameCount = static_cast<std::int64_t>(number(entry, "nb_read_frames"));
        stream.sampleRate = static_cast<int>(number(entry, "sample_rate"));
        stream.channelCount = static_cast<int>(number(entry, "channels"));
        stream.durationSeconds = number(entry, "duration");
        stream.bitRate = static_cast<std::int64_t>(number(entry, "bit_rate"));
        movie.streams.push_back(stream);
    }
    return movie;
}

// -select_streams v:0 limits the reply to the first video stream. A frame without pts_time becomes
// 0.
std::vector<double> videoFrameTimes(const std::filesystem::path& file)
{
    const auto output =
        runProgram({VOLLARY_FFPROBE_PROGRAM, "-v", "error", "-select_streams", "v:0",
                    "-show_entries", "frame=pts_time", "-of", "json", "file:" + file.string()});
    std::vector<double> times;
    if (!output) {
        return times;
    }
    const auto document = nlohmann::json::parse(*output, nullptr, false);
    if (document.is_discarded()) {
        return times;
    }
    for (const nlohmann::json& frame : document.value("frames", nlohmann::json::array())) {
        times.push_back(number(frame, "pts_time"));
    }
    return times;
}

std::vector<std::int64_t> videoKeyFrameIndices(const std::filesystem::path& file)
{
    const auto output =
        runProgram({VOLLARY_FFPROBE_PROGRAM, "-v", "error", "-select_streams", "v:0",
                    "-show_entries", "frame=key_frame", "-of", "json", "file:" + file.string()});
    std::vector<std::int64_t> keyFrames;
    if (!output) {
        return keyFrames;
    }
    const auto document = nlohmann::json::parse(*output, nullptr, false);
    if (document.is_discarded()) {
        return keyFrames;
    }
    // Counts every listed frame, so key_frame values 1,0,0,1 give {0, 3}.
    std::int64_t index = 0;
    for (const nlohmann::json& frame : document.value("frames", nlohmann::json::array())) {
        if (number(frame, "key_frame") != 0) {
            keyFrames.push_back(index);
        }
        ++index;
    }
    return keyFrames;
}

std::vector<std::uint8_t> decodeVideoFrameRGB(const std::filesystem::path& file, int index)
{
    // The select filter keeps the frame whose number n equals index. The comma is escaped because
    // commas separate filters in a filtergraph. -frames:v 1 stops after that frame, and "-" writes
    // the frame to standard output.
    const auto output =
        runProgram({VOLLARY_FFMPEG_PROGRAM, "-v", "error", "-nostdin", "-i",
                    "file:" + file.string(), "-vf", "select=eq(n\\," + std::to_string(index) + ")",
                    "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    if (!output) {
        return {};
    }
    // Successful output is copied byte for byte; a failed run gives an empty vector.
    return std::vector<std::uint8_t>(output->begin(), output->end());
}

std::vector<std::int16_t> decodeAudioMono(const std::filesystem::path& file, int sampleRate)
{
    // -vn drops video, -ac 1 mixes down to one channel, -ar resamples, and s16le writes raw 16-bit
    // little-endian samples.
    const auto output = runProgram({VOLLARY_FFMPEG_PROGRAM, "-v", "error", "-nostdin", "-i",
                                    "file:" + file.string(), "-vn", "-ac", "1", "-ar",
                                    std::to_string(sampleRate), "-f", "s16le", "-"});
    std::vector<std::int16_t> samples;
    if (!output) {
        return samples;
    }
    // An odd trailing byte is dropped, so 9 bytes give 4 samples and 8 bytes copied.
    samples.resize(output->size() / 2);
    std::memcpy(samples.data(), output->data(), samples.size() * 2);
    return samples;
}

std::vector<float> sineWave(double frequency, double sampleRate, std::size_t first,
                            std::size_t count, float amplitude)
{
    std::vector<float> samples(count);
    for (std::size_t index = 0; index < count; ++index) {
        // Time comes from the absolute sample position. Calls that advance `first` by `count`
        // therefore continue one unbroken wave; for example, first 48000 at 48000 Hz starts at 1
        // s.
        const double time = static_cast<double>(first + index) / sampleRate;
        samples[index] =
            amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * time));
    }
    return samples;
}

double rootMeanSquare(std::span<const std::int16_t> samples)
{
    double sum = 0.0;
    for (const std::int16_t sample : samples) {
        sum += static_cast<double>(sample) * static_cast<double>(sample);
    }
    // Dividing by 32768 scales full scale to 1, so a full-amplitude sine measures about 0.707. An
    // empty span gives 0 instead of dividing by zero.
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size())) / 32768.0;
}

} // namespace platform::media::testing
