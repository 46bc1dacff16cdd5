/*
 * Tests the host button against a real manager that opens a lobby on the network. SetUp skips each
 * test when a private network namespace for multicast can't be entered. One test checks that
 * starting passes the field's typed text and that stopping ignores it; the other hosts a lobby and
 * lays out the sheet with the microphone on and off to check every symbol shown is drawable.
 */
#include "engine/ui/coop/TeskSootmireCoopAndUGCSheetV1175.h"

#include "CoopSheetFixture.h"
#include "PrivateNetworkNamespace.h"

#include <set>
#include <string>

namespace {

using Sheet = TeskSootmireCoopAndUGCSheetV1175;

class CoopSheetLobby : public CoopSheetFixture {
protected:
    void SetUp() override
    {
        // A returned reason means the namespace could not be entered, so the test is skipped
        // instead of failing.
        if (const auto reason = platform::peers::testing::enterPrivateNetworkNamespace()) {
            GTEST_SKIP() << "no private network namespace for multicast: " << *reason;
        }
    }
};

TEST_F(CoopSheetLobby, TheHostButtonStartsWithTheTypedCodeAndStopsWithoutReadingIt)
{
    const auto coop = makeManager();
    const auto ugc = makeStore();
    Sheet sheet({}, {}, *coop, *ugc);
    sheet.focusRoomField();
    // Eight backspaces clear the eight characters of "NYC-6AVE".
    for (int index = 0; index < 8; ++index) {
        sheet.pressKey(platform::ui::TextEditingKey::deleteBackward);
    }
    sheet.insertText("duo-7");

    sheet.pressHostButton();
    EXPECT_TRUE(coop->isSessionActive.get());
    EXPECT_EQ(coop->roomCode.get(), "DUO-7") << "the manager upper-cases the code it is given";
    EXPECT_EQ(sheet.roomInput().text(), "duo-7") << "the field keeps what was typed";

    // The field changes after the start, yet the stop leaves the room code as it was, since
    // stopping never reads the field.
    sheet.insertText("x");
    sheet.pressHostButton();
    EXPECT_FALSE(coop->isSessionActive.get());
    EXPECT_EQ(coop->roomCode.get(), "DUO-7");
}

TEST_F(CoopSheetLobby, EverySymbolOfAHostedLobbyIsDrawn)
{
    const auto coop = makeManager();
    const auto ugc = makeStore();
    Sheet sheet({}, {}, *coop, *ugc);
    sheet.pressHostButton();
    ASSERT_TRUE(coop->isSessionActive.get());
    const platform::ui::Size window{1280, 900};
    std::set<std::string> shown;
    // Both microphone states are laid out while hosting, so both microphone symbols are checked.
    for (const bool microphoneOn : {true, false}) {
        sheet.microphoneSwitchChanged(microphoneOn);
        ASSERT_EQ(coop->isVoiceMicEnabled.get(), microphoneOn);
        shown.merge(drawnSymbols(
            platform::ui::ViewLayout(platform::ui::View().sheet(true, sheet.body(), {}), window)));
    }
    sheet.pressHostButton();
    EXPECT_EQ(shown,
              (std::set<std::string>{"mic.fill", "mic.slash.fill", "person.fill.checkmark"}));
}

} // namespace
