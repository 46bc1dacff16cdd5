/*
 * Checks TextFieldState editing by replaying scripted edits. Each table case replays committed
 * text, input-method compositions and editing keys on a focused field, then compares the text on
 * each side of the caret and the pending composition. Further tests check which keys the field
 * reports as handled, the character limit, and that setText or losing focus discards a
 * composition. A last test covers the mapping from keyboard usage codes to editing keys.
 */
#include "platform/ui/TextFieldState.h"

#include <gtest/gtest.h>
#include <string>
#include <variant>
#include <vector>

using namespace platform::ui;

namespace {

// Committed text, passed to insertText.
struct Type {
    std::string text;
};
// The input method's pending text, passed to setComposition; an empty string ends the composition.
struct Compose {
    std::string text;
};
using Edit = std::variant<Type, Compose, TextEditingKey>;

struct EditingCase {
    const char* name;
    std::vector<Edit> edits;
    std::string wantedBeforeCaret;
    std::string wantedAfterCaret;
    std::string wantedComposition;
};

// Dispatches on the variant's alternative, with a TextEditingKey as the remaining case.
void apply(TextFieldState& state, const Edit& edit)
{
    if (const auto* typed = std::get_if<Type>(&edit)) {
        state.insertText(typed->text);
    } else if (const auto* composed = std::get_if<Compose>(&edit)) {
        state.setComposition(composed->text);
    } else {
        state.pressKey(std::get<TextEditingKey>(edit));
    }
}

using enum TextEditingKey;

// The cases pin down several behaviours. Caret moves and deletions step over whole user-perceived
// characters: a consonant with its vowel sign, a letter with a combining accent, a joined emoji
// family, a flag pair. A committed insert replaces the pending composition rather than adding to
// it. While a composition is pending, editing keys leave both text and composition alone.
const std::vector<EditingCase> editingCases = {
    {"typed letters", {Type{"N"}, Type{"Y"}, Type{"C"}}, "NYC", "", ""},
    {"backspace removes the last letter", {Type{"abc"}, deleteBackward}, "ab", "", ""},
    {"backspace at the start does nothing",
     {Type{"ab"}, moveToStart, deleteBackward},
     "",
     "ab",
     ""},
    {"typing in the middle", {Type{"abc"}, moveLeft, moveLeft, Type{"X"}}, "aX", "bc", ""},
    {"delete forward", {Type{"abc"}, moveToStart, moveRight, deleteForward}, "a", "c", ""},
    {"delete forward at the end does nothing",
     {Type{"ab"}, deleteForward, moveRight},
     "ab",
     "",
     ""},
    {"a vowel sign joins its consonant", {Type{"क"}, Type{"ी"}, moveLeft}, "", "की", ""},
    {"one backspace removes a consonant with its vowel sign",
     {Type{"नमकी"}, deleteBackward},
     "नम",
     "",
     ""},
    {"a combining accent typed after its letter",
     {Type{"e"}, Type{"\u0301"}, moveLeft},
     "",
     "e\u0301",
     ""},
    {"an emoji family is one character",
     {Type{"a👩‍👩‍👧"}, deleteBackward},
     "a",
     "",
     ""},
    {"a flag is one character", {Type{"🇪🇸🇧🇷"}, moveLeft, deleteBackward}, "", "🇧🇷", ""},
    {"a composition shows beside the text", {Type{"ab"}, Compose{"か"}}, "ab", "", "か"},
    {"committing replaces the composition",
     {Type{"ab"}, Compose{"k"}, Compose{"か"}, Type{"か"}},
     "abか",
     "",
     ""},
    {"a composition at the caret commits there",
     {Type{"ac"}, moveLeft, Compose{"b"}, Type{"b"}},
     "ab",
     "c",
     ""},
    {"an emptied composition leaves the text",
     {Type{"ab"}, Compose{"ni"}, Compose{""}},
     "ab",
     "",
     ""},
    {"editing keys belong to the input method while it composes",
     {Type{"ab"}, Compose{"ni"}, deleteBackward, moveLeft},
     "ab",
     "",
     "ni"},
    {"control characters are left out", {Type{"a\nb\tc\x01\x7f"}}, "abc", "", ""},
    {"ill-formed bytes become replacement characters", {Type{"a\xff"}}, "a\uFFFD", "", ""},
    {"submit and cancel change nothing", {Type{"ab"}, moveLeft, submit, cancel}, "a", "b", ""},
};

class TextFieldEditing : public ::testing::TestWithParam<EditingCase> {};

TEST_P(TextFieldEditing, EndsWithTheWantedTextCaretAndComposition)
{
    TextFieldState state;
    // Every case runs on a focused field.
    state.setFocused(true);
    for (const Edit& edit : GetParam().edits) {
        apply(state, edit);
    }
    EXPECT_EQ(state.textBeforeCaret(), GetParam().wantedBeforeCaret);
    EXPECT_EQ(state.textAfterCaret(), GetParam().wantedAfterCaret);
    EXPECT_EQ(state.composition(), GetParam().wantedComposition);
    // The composition is never part of text(); text() is the two sides of the caret joined.
    EXPECT_EQ(state.text(), GetParam().wantedBeforeCaret + GetParam().wantedAfterCaret);
}

// Test names may hold only letters, digits and underscores, so every other byte becomes '_', e.g.
// "typed letters" becomes "typed_letters". The cast keeps isalnum defined for bytes above 127.
INSTANTIATE_TEST_SUITE_P(Edits, TextFieldEditing, ::testing::ValuesIn(editingCases),
                         [](const ::testing::TestParamInfo<EditingCase>& info) {
                             std::string name = info.param.name;
                             for (char& character : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(character))) {
                                     character = '_';
                                 }
                             }
                             return name;
                         });

TEST(TextFieldState, KeysTellWhetherTheFieldTookThem)
{
    TextFieldState state("ab");
    // The backspace is taken and removes "b", which is why the text ends as "a".
    EXPECT_EQ(state.pressKey(deleteBackward), KeyHandling::handled);
    EXPECT_EQ(state.pressKey(submit), KeyHandling::ignored) << "submitting is the owner's";
    state.setComposition("x");
    // While composing, the field reports the key as ignored and leaves the text unchanged.
    EXPECT_EQ(state.pressKey(deleteBackward), KeyHandling::ignored);
    EXPECT_EQ(state.text(), "a");
}

TEST(TextFieldState, KeepsToItsCharacterLimit)
{
    // A limit of 8 characters.
    TextFieldState code("", 8);
    // Only the first 8 characters of the 10 are kept.
    code.insertText("23456789AB");
    EXPECT_EQ(code.text(), "23456789");
    code.insertText("C");
    EXPECT_EQ(code.text(), "23456789") << "a full field takes nothing more";
    code.pressKey(deleteBackward);
    // After the backspace 7 characters remain, so only "न", the first character of the word, fits.
    // It takes 3 bytes in UTF-8 yet counts as one.
    code.insertText("नमस्ते");
    EXPECT_EQ(code.text(), "2345678न") << "the limit counts characters, not bytes";

    // The constructor trims to the limit too, and puts the caret at the end.
    TextFieldState preset("123456789", 8);
    EXPECT_EQ(preset.text(), "12345678");
    EXPECT_EQ(preset.caret(), preset.text().size());
}

TEST(TextFieldState, ReplacingTheTextOrLosingFocusDropsTheComposition)
{
    TextFieldState state("abc");
    state.setFocused(true);
    state.pressKey(moveToStart);
    state.setComposition("ni");
    // The caret stood at the start before setText, yet it ends at the new text's end.
    state.setText("NYC-6AVE");
    EXPECT_EQ(state.composition(), "");
    EXPECT_EQ(state.caret(), state.text().size()) << "a new text puts the caret at its end";

    state.setComposition("ni");
    // Losing focus ends the composition without committing "ni".
    state.setFocused(false);
    EXPECT_FALSE(state.isComposing());
    EXPECT_EQ(state.text(), "NYC-6AVE");
}

TEST(TextFieldState, KeyboardUsagesMapToEditingKeys)
{
    // 40 and 88 both map to submit; 4 and 44 map to no editing key.
    const std::vector<std::pair<std::int32_t, std::optional<TextEditingKey>>> usages = {
        {40, submit},        {88, submit},      {41, cancel},       {42, deleteBackward},
        {76, deleteForward}, {74, moveToStart}, {77, moveToEnd},    {79, moveRight},
        {80, moveLeft},      {4, std::nullopt}, {44, std::nullopt},
    };
    for (const auto& [usage, wanted] : usages) {
        EXPECT_EQ(textEditingKey(usage), wanted) << "usage " << usage;
    }
}

} // namespace
