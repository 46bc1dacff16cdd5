// Writes the seed corpus of the table link fuzzer into the folder it is given: the byte streams
// that each side of a connection receives, made by the link's own writers with the fuzzer's
// fixed scalars and session id, so that they pair and their sealed frames open.
//
//   cmake --build <build> --target fuzz_tablelink_seeds
//   <build>/fuzz/tablelink/fuzz_tablelink_seeds fuzz/tablelink/corpus

#include "platform/session/TableLinkFrame.h"
#include "platform/session/TableLinkHandshake.h"
#include "platform/session/TableLinkSeal.h"

#include "platform/json/Json.h"

#include "FuzzKeys.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>

namespace {

using namespace platform::session;

std::string frame(FrameKind kind, std::string_view payload)
{
    const std::optional<std::string> bytes = encodeFrame(kind, payload);
    if (!bytes) {
        std::abort();
    }
    return *bytes;
}

template <class T> T orAbort(std::optional<T> value)
{
    if (!value) {
        std::abort();
    }
    return std::move(*value);
}

std::string sealedSession(FrameSeal& seal, std::uint32_t sessionNumber,
                          GroupActivityDescriptor activity)
{
    const std::string payload =
        orAbort(encodeSessionAnnouncement({sessionNumber, std::move(activity)}));
    return orAbort(seal.seal(FrameKind::session, payload));
}

std::string sealedMessage(FrameSeal& seal, std::uint32_t sessionNumber, std::string_view data)
{
    return orAbort(seal.seal(FrameKind::message, encodeMessagePayload(sessionNumber, data)));
}

// One connection between the fuzzer's tables: the host's first frame, the joining table's
// hello under `code`, and each end's seal once the code matched.
struct Connection {
    std::string keyShare;
    std::string hello;
    std::optional<FrameSeal> hostSeal;
    FrameSeal joinerSeal;
};

Connection connect(std::string_view code)
{
    const KeyPair hostKey = orAbort(KeyPair::fromScalar(
        LinkSide::host, tablelinkfuzz::code, tablelinkfuzz::sessionId, tablelinkfuzz::hostScalar));
    const std::string share = hostKey.keySharePayload();
    Greeting greeting =
        orAbort(greetHost({FrameKind::keyShare, share}, code, tablelinkfuzz::joinerScalar));
    HelloOutcome outcome = checkHello({FrameKind::hello, greeting.helloPayload}, hostKey);
    return {.keyShare = frame(FrameKind::keyShare, share),
            .hello = frame(FrameKind::hello, greeting.helloPayload),
            .hostSeal = std::move(outcome.seal),
            .joinerSeal = std::move(greeting.seal)};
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

    // What the host receives from a joining table: its hello, then its messages once paired,
    // among frames in the clear that nobody reads.
    Connection paired = connect(tablelinkfuzz::code);
    write(folder, "host-hello.bin", paired.hello);
    write(folder, "host-wrong-hello.bin", connect(tablelinkfuzz::otherCode).hello);
    write(folder, "host-paired.bin",
          concatenated({paired.hello,
                        sealedMessage(paired.joinerSeal, 1, R"({"move":[24,18],"die":6})"),
                        frame(FrameKind::message, encodeMessagePayload(1, "{}")),
                        sealedMessage(paired.joinerSeal, 1, R"({"roll":[3,5]})"),
                        sealedMessage(paired.joinerSeal, 0, "{}")}));
    // What the joining table receives: the host's key share, then the session, later ones that
    // replace it and messages, or the host's refusal.
    Connection joined = connect(tablelinkfuzz::code);
    FrameSeal& host = *joined.hostSeal;
    write(folder, "joiner-session.bin",
          concatenated({joined.keyShare, sealedSession(host, 1, boardActivity())}));
    Connection replaced = connect(tablelinkfuzz::code);
    FrameSeal& replacingHost = *replaced.hostSeal;
    write(folder, "joiner-paired.bin",
          concatenated({replaced.keyShare, sealedSession(replacingHost, 1, boardActivity()),
                        sealedMessage(replacingHost, 1, R"({"move":[24,18],"die":6})"),
                        sealedSession(replacingHost, 2, bareActivity()),
                        sealedMessage(replacingHost, 2, R"({"pit":4})")}));
    write(folder, "joiner-refused.bin",
          concatenated({joined.keyShare, frame(FrameKind::refused, {})}));
    return 0;
}
