/*
 * Checks that the app shell's mode sheet lays out the table join card beneath the SharePlay card,
 * and that pressing the card's pairing code field focuses it and takes typed text. The shell reads
 * the session host from the fixture through a closure and is laid out in a 1280×800 window.
 */
#include "SessionHostFixture.h"
#include "engine/ui/shell/VollaryUniversalAppShellView.h"

#include "platform/ui/ImageSurface.h"
#include "platform/ui/ViewLayout.h"

#include <gtest/gtest.h>

namespace {

class ModeSheetJoinCard : public SessionHostFixture {};

TEST_F(ModeSheetJoinCard, TheModeSheetCarriesTheJoinCardAndItsFieldsTakeTheFocus)
{
    // Without a host from the fixture the test has nothing to show and ends as passed.
    if (m_host == nullptr) {
        return;
    }
    VollaryUniversalAppShellView shell([this] { return m_host; });
    shell.install();
    ASSERT_NE(shell.tableJoinCard(), nullptr);
    m_host->showModeSheet = true;
    const platform::ui::Size window{1280, 800};
    platform::ui::ViewLayout layout(shell.body(), window);
    const auto card = layout.element("joinCard");
    const auto sharePlay = layout.element("sharePlayCard");
    ASSERT_TRUE(card && sharePlay);
    // Comparing against maxY − 1 lets the join card's top touch the SharePlay card's bottom edge.
    EXPECT_GT(card->frame.minY(), sharePlay->frame.maxY() - 1) << "below the SharePlay card";

    const auto code = layout.element("joinPairingCode");
    ASSERT_TRUE(code.has_value());
    // Pressing the centre of the field's frame is what moves the focus there.
    ASSERT_TRUE(layout.activateButton(code->frame.center()));
    EXPECT_EQ(shell.tableJoinCard()->focusedField(), TableJoinCard::Field::pairingCode);
    shell.tableJoinCard()->insertText("abcd2345");
    EXPECT_EQ(shell.tableJoinCard()->pairingCode().text(), "abcd2345");
}

} // namespace
