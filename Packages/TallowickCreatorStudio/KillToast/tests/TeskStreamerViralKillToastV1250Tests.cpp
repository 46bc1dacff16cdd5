#include "TallowickCreatorStudio/KillToast/TeskStreamerViralKillToastV1250.h"

#include <gtest/gtest.h>

TEST(TeskStreamerViralKillToastV1250, StoresItsInputsUnchanged)
{
    const TeskStreamerViralKillToastV1250 toast(std::string("  DOUBLE TAP "), true);
    EXPECT_EQ(toast.callout, "  DOUBLE TAP ");
    EXPECT_TRUE(toast.clipBookmarked);
}

TEST(TeskStreamerViralKillToastV1250, DrawsNothingWithoutACallout)
{
    for (const bool clipBookmarked : {false, true}) {
        EXPECT_FALSE(TeskStreamerViralKillToastV1250(std::nullopt, clipBookmarked).body());
        EXPECT_FALSE(TeskStreamerViralKillToastV1250(std::string(), clipBookmarked).body());
    }
}

TEST(TeskStreamerViralKillToastV1250, MarksABookmarkedClipWithTheFlameAndTheTag)
{
    struct Case {
        bool clipBookmarked;
        const char* symbol;
        KillToastColor accent;
    };
    for (const Case& testCase : {Case{false, "scope", KillToastColor::cyan},
                                 Case{true, "flame.fill", KillToastColor::orange}}) {
        const auto body =
            TeskStreamerViralKillToastV1250(std::string("HEADSHOT"), testCase.clipBookmarked)
                .body();
        ASSERT_TRUE(body) << testCase.symbol;
        EXPECT_EQ(body->symbol.systemName, testCase.symbol);
        EXPECT_EQ(body->symbol.fontSize, 13.0);
        EXPECT_EQ(body->symbol.color, testCase.accent);
        EXPECT_EQ(body->borderColor, testCase.accent);

        EXPECT_EQ(body->callout.text, "HEADSHOT");
        EXPECT_FALSE(body->callout.isLocalizationKey) << "the callout is shown as written";
        EXPECT_EQ(body->callout.fontSize, 12.0);
        EXPECT_EQ(body->callout.design, KillToastFontDesign::rounded);
        EXPECT_EQ(body->callout.tracking, 0.8);
        EXPECT_EQ(body->callout.color, KillToastColor::white);

        ASSERT_EQ(body->tag.has_value(), testCase.clipBookmarked);
        if (body->tag) {
            EXPECT_EQ(body->tag->label.text, "CLIP READY");
            EXPECT_TRUE(body->tag->label.isLocalizationKey);
            EXPECT_EQ(body->tag->label.fontSize, 9.0);
            EXPECT_EQ(body->tag->label.design, KillToastFontDesign::monospaced);
            EXPECT_EQ(body->tag->label.color, KillToastColor::white);
            EXPECT_EQ(body->tag->fillColor, KillToastColor::red);
            EXPECT_EQ(body->tag->fillOpacity, 0.85);
            EXPECT_EQ(body->tag->horizontalPadding, 6.0);
            EXPECT_EQ(body->tag->verticalPadding, 2.0);
        }
    }
}

TEST(TeskStreamerViralKillToastV1250, ShowsACalloutOfASingleSpace)
{
    const auto body = TeskStreamerViralKillToastV1250(std::string(" "), false).body();
    ASSERT_TRUE(body);
    EXPECT_EQ(body->callout.text, " ");
}
