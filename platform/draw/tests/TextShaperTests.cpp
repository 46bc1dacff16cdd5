/*
 * Tests the shared TextShaper: that the installed fonts have a glyph for each character of the
 * interface texts in all three designs, that shaping forms Devanagari conjuncts, that widths
 * follow weight, design and size, and that threads measuring while another thread loads fonts get
 * exactly the widths a lone thread gets afterwards.
 */
#include "platform/draw/TextShaper.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

using namespace platform::draw;

namespace {

TEST(TextShaper, InstalledFontsCoverTheInterfaceLanguages)
{
    TextShaper& shaper = TextShaper::shared();
    // Latin with accents, Devanagari, and a middle dot.
    const std::string texts[] = {"YOUR TURN", "Próximo Cenário", "Español", "आपकी बारी",
                                 "फिर से खेलें",  "अगला लोक",        "हिन्दी",   "· 35mm f/2.8"};
    for (const FontDesign design :
         {FontDesign::standard, FontDesign::rounded, FontDesign::monospaced}) {
        for (const std::string& text : texts) {
            // Zero unknown glyphs means every character has a glyph in this design at this weight.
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
    // Latin letters give one glyph each, so the count is of glyphs and not of bytes.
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
    // In a monospaced face, narrow and wide letters advance equally.
    EXPECT_DOUBLE_EQ(shaper.idealSize("iii", mono).width, shaper.idealSize("MMM", mono).width);
    // Unhinted, a text's width grows with its size and nothing else.
    EXPECT_NEAR(shaper.idealSize("Roll", Font::system(28)).width,
                2 * shaper.idealSize("Roll", Font::system(14)).width, 0.02);
}

TEST(TextShaper, ThreadsMeasureAsOneThreadDoesWhileFontsLoad)
{
    TextShaper& shaper = TextShaper::shared();
    const std::array fonts = {Font::system(11.5, FontWeight::heavy), Font::system(9.5),
                              Font::system(10.5, FontWeight::bold, FontDesign::monospaced)};
    const auto measure = [&shaper, &fonts](int thread) {
        std::vector<double> widths;
        for (int text = 0; text < 40; ++text) {
            // Each thread measures its own texts, "Turn 0" onward for thread 0 and "Turn 1000"
            // onward for thread 1, and keeps the results in order.
            const std::string words = "Turn " + std::to_string(thread * 1000 + text);
            for (const Font& font : fonts) {
                widths.push_back(shaper.idealSize(words, font).width);
                widths.push_back(shaper.wrappedSize(words + " of the table", font, 30).height);
            }
        }
        return widths;
    };
    std::array<std::vector<double>, 3> together;
    {
        // The jthreads join at the end of the block, so every vector is complete before the
        // comparison.
        std::vector<std::jthread> threads;
        threads.emplace_back([&] { shaper.loadFonts(fonts); });
        for (int thread = 0; thread < 3; ++thread) {
            threads.emplace_back([&, thread] { together[thread] = measure(thread); });
        }
    }
    for (int thread = 0; thread < 3; ++thread) {
        // The reference pass runs alone after loading has finished, and the doubles must match
        // exactly.
        EXPECT_EQ(together[thread], measure(thread));
    }
}

} // namespace
