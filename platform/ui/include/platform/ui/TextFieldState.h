#pragma once

// What a text field edits: its text, the caret, and the text an input method is still
// composing at the caret. The caret moves and deletes by user-perceived characters, so an
// accented letter, a Devanagari conjunct or an emoji sequence is never split. Key presses and
// typed text come from the window layer (textInput, textEditing and keyDown events).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::ui {

enum class TextEditingKey {
    deleteBackward,
    deleteForward,
    moveLeft,
    moveRight,
    moveToStart,
    moveToEnd,
    submit,
    cancel,
};

// The editing meaning of a key by its position on the keyboard (a USB HID usage); none for
// keys that only type.
std::optional<TextEditingKey> textEditingKey(std::int32_t keyboardUsage);

enum class KeyHandling { handled, ignored };

class TextFieldState {
public:
    // Text is kept to at most `maximumCharacters` user-perceived characters when given.
    explicit TextFieldState(std::string_view text = {},
                            std::optional<std::size_t> maximumCharacters = std::nullopt);

    const std::string& text() const { return m_text; }
    // Replaces the text, caret at its end; a composition in progress is dropped.
    void setText(std::string_view text);

    // The caret as a byte offset into text(), always at a character boundary.
    std::size_t caret() const { return m_caret; }
    std::string_view textBeforeCaret() const { return std::string_view(m_text).substr(0, m_caret); }
    std::string_view textAfterCaret() const { return std::string_view(m_text).substr(m_caret); }

    // The input method's text, shown at the caret but not part of text() until committed.
    const std::string& composition() const { return m_composition; }
    bool isComposing() const { return !m_composition.empty(); }

    bool isFocused() const { return m_isFocused; }
    // Losing the focus drops a composition in progress.
    void setFocused(bool isFocused);

    // Committed text: replaces any composition and goes in at the caret, which follows it.
    // Control characters are left out and ill-formed UTF-8 becomes U+FFFD; what does not fit
    // under the character limit is cut.
    void insertText(std::string_view text);
    // The input method's text so far; empty when it ended without committing anything.
    void setComposition(std::string_view text);
    // While composing, editing keys belong to the input method and are ignored here; submit
    // and cancel are never handled here either, they are the owner's.
    KeyHandling pressKey(TextEditingKey key);

private:
    std::size_t previousBoundary(std::size_t offset) const;
    std::size_t nextBoundary(std::size_t offset) const;

    std::string m_text;
    std::size_t m_caret = 0;
    std::string m_composition;
    std::optional<std::size_t> m_maximumCharacters;
    bool m_isFocused = false;
};

} // namespace platform::ui
