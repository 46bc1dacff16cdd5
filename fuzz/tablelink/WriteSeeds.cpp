// Writes the seed corpus of the table link fuzzer into the folder it is given: the byte streams
// that each side of a connection receives, made by the link's own writers.
//
//   cmake --build <build> --target fuzz_tablelink_seeds
//   <build>/fuzz/tablelink/fuzz_tablelink_seeds fuzz/tablelink/corpus

#include "platform/session/TableLinkFrame.h"
#include "platform/session/TableLinkHandshake.h"

#include "platform/core/Json.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>

namespace {

using namespace platform::session;

// The code the fuzzer's host expects.
constexpr std::string_view pairingCode = "7KQ3WXH9";

std::string frame(FrameKind kind, std::string_view payload)
{
    const std::optional<std::string> bytes = encodeFrame(kind, payload);
    if (!bytes) {
        std::abort();
    }
    return *bytes;
}

std::string sessionFrame(std::uint32_t sessionNumber, GroupActivityDescriptor activity)
{
    const std::optional<std::string> payload =
        encodeSessionAnnouncement({sessionNumber, std::move(activity)});
    if (!payload) {
        std::abort();
    }
    return frame(FrameKind::session, *payload);
}

GroupActivityDescriptor boardActivity()
{
    platform::json::Value encoded = platform::json::Value::object();
    encoded["game"] = "backgammon";
    encoded["seed"] = 1234567;
    encoded["doublingCube"] = true;
    encoded["stake"] = 0.5;
    encoded["seats"] = platform::json::Value::array({"host", "joiner"});
    return {.activityIdentifier = "com.example.table",
            .metadata = {.title = "Backgammon",
                         .subtitle = "Two tables, one board",
                         .type = ActivityType::playTogether},
            .encodedActivity = encoded};
}

GroupActivityDescriptor bareActivity()
{
    return {.activityIdentifier = "com.example.ur",
            .metadata = {},
            .encodedActivity = platform::json::Value::object()};
}

std::string concatenated(std::initializer_list<std::string> frames)
{
    std::string stream;
    for (const std::string& each : frames) {
        stream += each;
    }
    return stream;
}

void write(const std::filesystem::path& folder, std::string_view name, const std::string& bytes)
{
    std::ofstream file(folder / name, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);

    const std::string hello = frame(FrameKind::hello, pairingCode);
    const std::string message =
        frame(FrameKind::message, encodeMessagePayload(1, R"({"move":[24,18],"die":6})"));
    // What the host receives from a joining table: its hello, then its messages once paired.
    write(folder, "host-hello.bin", hello);
    write(folder, "host-wrong-hello.bin", frame(FrameKind::hello, "7KQ3WXH8"));
    write(folder, "host-paired.bin",
          concatenated({hello, message,
                        frame(FrameKind::message, encodeMessagePayload(1, R"({"roll":[3,5]})")),
                        frame(FrameKind::message, encodeMessagePayload(0, "{}"))}));
    // What the joining table receives: the session, later ones that replace it, messages, or
    // the host's refusal.
    write(folder, "joiner-session.bin", sessionFrame(1, boardActivity()));
    write(folder, "joiner-paired.bin",
          concatenated({sessionFrame(1, boardActivity()), message, sessionFrame(2, bareActivity()),
                        frame(FrameKind::message, encodeMessagePayload(2, R"({"pit":4})"))}));
    write(folder, "joiner-refused.bin", frame(FrameKind::refused, {}));
    return 0;
}
