#pragma once

// The session host's cue player: its own audio engine and one player node, wired lazily by the
// first cue that is not muted. Cues are queued on the node, so quick successions play back to
// back in order, neither mixed nor cut off.

#include "platform/audio/AudioEngine.h"
#include "platform/audio/AudioPlayerNode.h"

#include <cstdint>
#include <memory>

class SoundCueSynthesizer {
public:
    SoundCueSynthesizer();

    // Computes and plays the cue of the kind; nothing at all happens while muted. Main thread.
    void playMusicalCue(std::int64_t kind, bool muted);

    const std::shared_ptr<platform::audio::AudioEngine>& synthEngine() const
    {
        return m_synthEngine;
    }
    const std::shared_ptr<platform::audio::AudioPlayerNode>& synthNode() const
    {
        return m_synthNode;
    }
    bool synthReady() const { return m_synthReady; }

private:
    const std::shared_ptr<platform::audio::AudioEngine> m_synthEngine;
    const std::shared_ptr<platform::audio::AudioPlayerNode> m_synthNode;
    bool m_synthReady = false;
};
