#include "platform/draw/TextShaper.h"

#include <gtest/gtest.h>
#include <string>

using namespace platform::draw;

namespace {

TEST(TextShaper, InstalledFontsCoverTheInterfaceLanguages)
{
    TextShaper& shaper = TextShaper::shared();
    const std::string texts[] = {"YOUR TURN", "Próximo Cenário", "Español", "आपकी बारी",
                                 "फिर से खेलें",  "अगला लोक",        "हिन्दी",   "· 35mm f/2.8"};
    for (const FontDesign design :
         {FontDesign::standard, FontDesign::rounded, FontDesign::monospaced}) {
        for (const std::string& text : texts) {
            EXPECT_EQ(shaper.unknownGlyphCount(text, Font::system(12, FontWeight::black, design)),
                      0)
                << text;
        }
    }
}

TEST(TextShaper, ShapesDevanagariIntoConjuncts)
{
    TextShaper& shaper = TextShaper::shared();
    // KA, VIRAMA, SSA form one conjunct glyph when the text is shaped; unshaped, each of the
    // three code points would be a glyph of its own.
    EXPECT_LT(shaper.glyphCount("क्ष", Font::body()), 3);
    EXPECT_EQ(shaper.glyphCount("abc", Font::body()), 3);
}

TEST(TextShaper, HeavierWeightsAndMonospacedTextsMeasureAsTheirFacesDo)
{
    TextShaper& shaper = TextShaper::shared();
    const Size regular = shaper.idealSize("Roll the Die", Font::system(14));
    const Size black = shaper.idealSize("Roll the Die", Font::system(14, FontWeight::black));
    // A face of its own, not the regular one: the black weight runs wider.
    EXPECT_GT(black.width, regular.width * 1.02);
    const Font mono = Font::system(10.5, FontWeight::bold, FontDesign::monospaced);
    EXPECT_DOUBLE_EQ(shaper.idealSize("iii", mono).width, shaper.idealSize("MMM", mono).width);
    // Unhinted, a text's width grows with its size and nothing else.
    EXPECT_NEAR(shaper.idealSize("Roll", Font::system(28)).width,
                2 * shaper.idealSize("Roll", Font::system(14)).width, 0.02);
}

} // namespace
