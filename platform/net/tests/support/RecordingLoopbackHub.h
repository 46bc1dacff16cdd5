#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::net::testing {

// An HTTP hub on an ephemeral loopback port that answers every POST with 204 and records it. It
// can be told to hold its answers, like a hub that never answers.
class RecordingLoopbackHub {
public:
    struct Received {
        std::string path;
        std::string contentType;
        std::string body;
    };

    // How long a held answer or a wait for requests lasts at most.
    static constexpr std::chrono::seconds patience{60};

    RecordingLoopbackHub();
    ~RecordingLoopbackHub();
    RecordingLoopbackHub(const RecordingLoopbackHub&) = delete;
    RecordingLoopbackHub& operator=(const RecordingLoopbackHub&) = delete;

    std::string url(std::string_view path = "") const;

    // What has arrived once `count` requests have, or once patience runs out. Requests sent side
    // by side may arrive in any order; a test that cares waits for each before the next.
    std::vector<Received> waitForRequests(std::size_t count);

    void holdAnswers();
    void releaseAnswers();
    int answered() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform::net::testing
