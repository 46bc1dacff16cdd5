/*
 * RecordingWorld's out-of-line members: each one notes its call in the journal, then answers from
 * or acts on the inner test world.
 */
#include "RecordingWorld.h"

#include <string>

// Appends before calling the probe, so the probe finds its own call already last in the journal.
// It is const, with a mutable journal, so const reads can note themselves.
void RecordingWorld::note(const std::string& call) const
{
    journal.push_back(call);
    if (probe) {
        probe(call);
    }
}

VollaryEnvironmentPalette RecordingWorld::activeEnvironment() const
{
    note("activeEnvironment");
    return inner.activeEnvironment();
}

void RecordingWorld::step(float dt)
{
    note("step");
    inner.step(dt);
}

std::map<VollaryLanguage, std::string> RecordingWorld::gameDisplayTitle() const
{
    note("gameDisplayTitle");
    return inner.gameDisplayTitle();
}

std::int64_t RecordingWorld::soundCueCounter() const
{
    note("soundCueCounter");
    // extraSoundEvents raises the count as if sounds had been cued, without the rules cueing any.
    return inner.soundCueCounter() + extraSoundEvents;
}

void RecordingWorld::configureMode(std::int64_t index, std::optional<std::uint64_t> customSeed)
{
    note("configureMode");
    inner.configureMode(index, customSeed);
}

void RecordingWorld::cycleCameraPreset()
{
    note("cycleCameraPreset");
    inner.cycleCameraPreset();
}

bool RecordingWorld::executeAction(std::int64_t actionID)
{
    // The id becomes part of the entry, as in "executeAction 3", which is the form
    // StageInputTests' lastAction compares against.
    note("executeAction " + std::to_string(actionID));
    return inner.executeAction(actionID);
}

bool RecordingWorld::applySharePlayPacket(const VollarySharePlayPacket& packet)
{
    note("applySharePlayPacket");
    return inner.applySharePlayPacket(packet);
}
