/*
 * Drives the host's interactive stage view with made-up key presses and wheel deltas, then checks
 * their effect on the recording world and the host. Each test gets a view built for the host with
 * no window, and the world's journal is emptied after that build. The journal then holds only what
 * the input caused, and the world's state and the host's counters show which operation ran.
 */
#include "SessionHostFixture.h"

#include "engine/session/VollaryInteractiveMTKView.h"
#include "engine/session/VollaryMetalStageRepresentable.h"

#include <functional>

using View = VollaryInteractiveMTKView;

class StageInput : public SessionHostFixture {
protected:
    void SetUp() override
    {
        SessionHostFixture::SetUp();
        // The base SetUp skips and leaves m_host null when there is no GPU device. Returning here
        // keeps the equally null m_world from being used.
        if (m_host == nullptr) {
            return;
        }
        // No window: the view draws nothing but takes the keyboard and the wheel.
        m_view = VollaryMetalStageRepresentable(m_host).makeNSView(nullptr);
        // Calls that building the view made on the world are dropped, so a test that expects an
        // empty journal sees only its own input.
        m_world->journal.clear();
    }

    void press(std::int32_t scancode, bool command = false, bool repeat = false)
    {
        m_view->keyDown({.scancode = scancode, .commandModifier = command, .isRepeat = repeat});
    }

    // The last action the world was asked for, or an empty text.
    std::string lastAction() const
    {
        // Walks the journal from its end, so a later action hides an earlier one. Entries read
        // "executeAction" plus the id, as RecordingWorld::executeAction writes them.
        for (auto entry = m_world->journal.rbegin(); entry != m_world->journal.rend(); ++entry) {
            if (entry->starts_with("executeAction")) {
                return *entry;
            }
        }
        return {};
    }

    std::unique_ptr<View> m_view;
};

TEST_F(StageInput, TheViewIsConfiguredForTheRendererAndDrawsContinuously)
{
    EXPECT_EQ(m_view->device(), m_host->renderer()->device());
    EXPECT_EQ(m_view->delegate.lock(), m_host->renderer());
    EXPECT_EQ(m_view->host.lock(), m_host);
    EXPECT_EQ(m_view->preferredFramesPerSecond, 120);
    EXPECT_FALSE(m_view->isPaused);
    EXPECT_FALSE(m_view->enableSetNeedsDisplay);
    EXPECT_FALSE(m_view->depthStencilPixelFormat.has_value());
    EXPECT_TRUE(m_view->acceptsFirstResponder());
}

TEST_F(StageInput, KeysMapToTheirOperations)
{
    struct Case {
        std::int32_t scancode;
        std::function<bool()> happened;
        const char* what;
    };
    // Both seats human, so that every action key is the player's.
    m_host->selectMode(TestWorld::passAndPlayMode);
    const std::int64_t presetBefore = m_world->inner.cameraPresetIndex();
    const Case cases[] = {
        {View::keyC, [&] { return m_world->inner.cameraPresetIndex() != presetBefore; },
         "C camera"},
        {View::keyR, [&] { return m_world->activeRealmIndex() == 1; }, "R realm"},
        {View::keyT, [&] { return m_host->tabletopFlip.get() && m_host->hudState->tabletopFlip; },
         "T flip"},
        {View::keyL, [&] { return m_world->vcam().manualLensOverrideMm == 24.0f; }, "L lens"},
        {View::key1, [&] { return lastAction() == "executeAction 1"; }, "1"},
        {View::key2, [&] { return lastAction() == "executeAction 2"; }, "2"},
        {View::key3, [&] { return lastAction() == "executeAction 3"; }, "3"},
        {View::key4, [&] { return lastAction() == "executeAction 4"; }, "4"},
        {View::keySpace, [&] { return lastAction() == "executeAction 0"; }, "Space"},
    };
    // All cases run in order on one world, so each check sees only the change its own key adds. R
    // expects realm 1 because no earlier key moved the realm off 0.
    for (const Case& c : cases) {
        press(c.scancode);
        EXPECT_TRUE(c.happened()) << c.what;
    }
}

TEST_F(StageInput, CommandCombinationsRepeatsAndUnlistedKeysDoNothing)
{
    // Command with an operation key, a repeated Space, and keys with no operation must each leave
    // the world unasked. The journal stays empty, and camera, realm and turn packets keep their
    // starting zeros.
    press(View::keyC, true);
    press(View::keyR, true);
    press(View::keySpace, true);
    press(View::keySpace, false, true);
    press(35); // the 6 key
    press(4);  // A
    EXPECT_TRUE(m_world->journal.empty());
    EXPECT_EQ(m_world->inner.cameraPresetIndex(), 0);
    EXPECT_EQ(m_world->activeRealmIndex(), 0);
    EXPECT_EQ(m_host->turnPacketCounter(), 0);
}

TEST_F(StageInput, ScrollMovesTheOrbitDistanceWithinItsRange)
{
    // By these cases, each wheel unit moves the distance 0.22 the other way and the result is held
    // to 12..38. So 20 by 10 gives 17.8, 13 by 10 would be 10.8 and stops at 12, 20 by -100 would
    // be 42 and stops at 38, and 30 by -1 gives 30.22.
    const std::tuple<float, float, float> cases[] = {
        {20, 10, 17.8f}, {13, 10, 12}, {20, -100, 38}, {30, -1, 30.22f}};
    for (const auto& [from, delta, to] : cases) {
        m_world->setOrbitDistance(from);
        m_view->scrollWheel(delta);
        EXPECT_FLOAT_EQ(m_world->orbitDistance(), to) << from << " by " << delta;
    }
}

TEST_F(StageInput, WithTheHostReleasedKeysAndScrollingAreIgnored)
{
    // The view reaches the host only through host.lock(), so once the host is gone, input has no
    // host to act on and the distance stays at 20.
    m_host.reset();
    press(View::keySpace);
    press(View::keyC);
    m_view->scrollWheel(10);
    EXPECT_TRUE(m_world->journal.empty());
    EXPECT_FLOAT_EQ(m_world->orbitDistance(), 20);
    // Drawing without a host carries no expectation; the test needs only that it returns, and
    // TearDown still fails it on any validation message.
    m_view->draw();
}
