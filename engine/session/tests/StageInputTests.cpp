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
        if (host == nullptr)
            return;
        // No window: the view draws nothing but takes the keyboard and the wheel.
        view = VollaryMetalStageRepresentable(host).makeNSView(nullptr);
        world->journal.clear();
    }

    void press(std::int32_t scancode, bool command = false, bool repeat = false)
    {
        view->keyDown({.scancode = scancode, .commandModifier = command, .isRepeat = repeat});
    }

    // The last action the world was asked for, or an empty text.
    std::string lastAction() const
    {
        for (auto entry = world->journal.rbegin(); entry != world->journal.rend(); ++entry) {
            if (entry->starts_with("executeAction"))
                return *entry;
        }
        return {};
    }

    std::unique_ptr<View> view;
};

TEST_F(StageInput, TheViewIsConfiguredForTheRendererAndDrawsContinuously)
{
    EXPECT_EQ(view->device(), host->renderer()->device());
    EXPECT_EQ(view->delegate.lock(), host->renderer());
    EXPECT_EQ(view->host.lock(), host);
    EXPECT_EQ(view->preferredFramesPerSecond, 120);
    EXPECT_FALSE(view->isPaused);
    EXPECT_FALSE(view->enableSetNeedsDisplay);
    EXPECT_FALSE(view->depthStencilPixelFormat.has_value());
    EXPECT_TRUE(view->acceptsFirstResponder());
}

TEST_F(StageInput, KeysMapToTheirOperations)
{
    struct Case {
        std::int32_t scancode;
        std::function<bool()> happened;
        const char* what;
    };
    const std::int64_t presetBefore = world->inner.cameraPresetIndex();
    const Case cases[] = {
        {View::keyC, [&] { return world->inner.cameraPresetIndex() != presetBefore; }, "C camera"},
        {View::keyR, [&] { return world->activeRealmIndex() == 1; }, "R realm"},
        {View::keyT, [&] { return host->tabletopFlip.get() && host->hudState->tabletopFlip; },
         "T flip"},
        {View::keyL, [&] { return world->vcam().manualLensOverrideMm == 24.0f; }, "L lens"},
        {View::key1, [&] { return lastAction() == "executeAction 1"; }, "1"},
        {View::key2, [&] { return lastAction() == "executeAction 2"; }, "2"},
        {View::key3, [&] { return lastAction() == "executeAction 3"; }, "3"},
        {View::key4, [&] { return lastAction() == "executeAction 4"; }, "4"},
        {View::keySpace, [&] { return lastAction() == "executeAction 0"; }, "Space"},
    };
    for (const Case& c : cases) {
        press(c.scancode);
        EXPECT_TRUE(c.happened()) << c.what;
    }
}

TEST_F(StageInput, CommandCombinationsRepeatsAndUnlistedKeysDoNothing)
{
    press(View::keyC, true);
    press(View::keyR, true);
    press(View::keySpace, true);
    press(View::keySpace, false, true);
    press(35); // the 6 key
    press(4);  // A
    EXPECT_TRUE(world->journal.empty());
    EXPECT_EQ(world->inner.cameraPresetIndex(), 0);
    EXPECT_EQ(world->activeRealmIndex(), 0);
    EXPECT_EQ(host->turnPacketCounter(), 0);
}

TEST_F(StageInput, ScrollMovesTheOrbitDistanceWithinItsRange)
{
    const std::tuple<float, float, float> cases[] = {
        {20, 10, 17.8f}, {13, 10, 12}, {20, -100, 38}, {30, -1, 30.22f}};
    for (const auto& [from, delta, to] : cases) {
        world->setOrbitDistance(from);
        view->scrollWheel(delta);
        EXPECT_FLOAT_EQ(world->orbitDistance(), to) << from << " by " << delta;
    }
}

TEST_F(StageInput, WithTheHostReleasedKeysAndScrollingAreIgnored)
{
    host.reset();
    press(View::keySpace);
    press(View::keyC);
    view->scrollWheel(10);
    EXPECT_TRUE(world->journal.empty());
    EXPECT_FLOAT_EQ(world->orbitDistance(), 20);
    view->draw();
}
