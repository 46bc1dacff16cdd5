#include "engine/session/cues/SoundCueSynthesizer.h"

#include "engine/session/cues/SoundCue.h"

SoundCueSynthesizer::SoundCueSynthesizer()
    : m_synthEngine(std::make_shared<platform::audio::AudioEngine>())
    , m_synthNode(std::make_shared<platform::audio::AudioPlayerNode>())
{
}

void SoundCueSynthesizer::playMusicalCue(std::int64_t kind, bool muted)
{
    if (muted) {
        return;
    }
    const auto buffer = SoundCue::makeBuffer(kind);
    if (!buffer) {
        return;
    }
    if (!m_synthReady) {
        m_synthEngine->attach(m_synthNode);
        m_synthEngine->connect(m_synthNode, m_synthEngine->mainMixerNode(), buffer->format());
        // A failed start is not retried; from then on the cues are skipped.
        m_synthEngine->start();
        m_synthReady = true;
    }
    // Without a running engine nothing would ever drain the queue.
    if (!m_synthEngine->isRunning()) {
        return;
    }
    m_synthNode->scheduleBuffer(buffer);
    m_synthNode->play();
}
