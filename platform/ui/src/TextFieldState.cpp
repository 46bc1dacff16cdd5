/*
 * Keeps a text field's contents as cleaned UTF-8 with a byte-offset caret and an uncommitted
 * composition, and applies typed text and editing keys to them. Character boundaries are
 * recomputed from the whole text on each query, so deletes and caret moves step by whole
 * characters. An optional maximum counts characters, not bytes, and trims both set and inserted
 * text.
 */
#include "platform/ui/TextFieldState.h"

#include "platform/text/UserPerceivedCharacters.h"

#include <algorithm>
#include <vector>

namespace platform::ui {

namespace {

// The byte offsets at which the characters of well-formed UTF-8 `text` begin, followed by its
// length.
std::vector<std::size_t> characterOffsets(std::string_view text)
{
    const icu::UnicodeString wide = text::fromUTF8(text);
    std::vector<std::size_t> offsets;
    std::int32_t previousBoundary = 0;
    std::size_t bytes = 0;
    // Each boundary adds the UTF-8 length of the slice since the previous one; for "ab" with a
    // boundary after each letter the offsets are 0, 1 and 2.
    for (const std::int32_t boundary : text::characterBoundaries(wide)) {
        bytes += text::toUTF8(wide.tempSubStringBetween(previousBoundary, boundary)).size();
        offsets.push_back(bytes);
        previousBoundary = boundary;
    }
    // Empty text yields just 0, so its character count is zero.
    if (offsets.empty() || offsets.front() != 0) {
        offsets.insert(offsets.begin(), 0);
    }
    return offsets;
}

std::size_t characterCount(std::string_view text)
{
    return characterOffsets(text).size() - 1;
}

// Well-formed UTF-8 without control characters: what a field can hold.
std::string cleaned(std::string_view text)
{
    const icu::UnicodeString wide = text::fromUTF8(text);
    icu::UnicodeString kept;
    for (std::int32_t index = 0; index < wide.length();) {
        const UChar32 codePoint = wide.char32At(index);
        index += U16_LENGTH(codePoint);
        // Code points below 0x20, 0x7F, and 0x80 through 0x9F are dropped, tabs and newlines
        // included.
        if (codePoint >= 0x20 && codePoint != 0x7F && !(codePoint >= 0x80 && codePoint < 0xA0)) {
            kept.append(codePoint);
        }
    }
    return text::toUTF8(kept);
}

} // namespace

std::optional<TextEditingKey> textEditingKey(std::int32_t keyboardUsage)
{
    // USB HID keyboard usages (page 7).
    switch (keyboardUsage) {
    case 40: // Return
    case 88: // keypad Enter
        return TextEditingKey::submit;
    case 41:
        return TextEditingKey::cancel;
    case 42:
        return TextEditingKey::deleteBackward;
    case 76:
        return TextEditingKey::deleteForward;
    case 74:
        return TextEditingKey::moveToStart;
    case 77:
        return TextEditingKey::moveToEnd;
    case 79:
        return TextEditingKey::moveRight;
    case 80:
        return TextEditingKey::moveLeft;
    default:
        return std::nullopt;
    }
}

TextFieldState::TextFieldState(std::string_view text, std::optional<std::size_t> maximumCharacters)
    : m_maximumCharacters(maximumCharacters)
{
    setText(text);
}

void TextFieldState::setText(std::string_view text)
{
    m_text = cleaned(text);
    if (m_maximumCharacters.has_value()) {
        // Text over the maximum is cut to its first characters, and the caret moves to the end.
        m_text = text::firstCharacters(m_text, *m_maximumCharacters);
    }
    m_caret = m_text.size();
    m_composition.clear();
}

void TextFieldState::setFocused(bool isFocused)
{
    m_isFocused = isFocused;
    if (!isFocused) {
        m_composition.clear();
    }
}

void TextFieldState::insertText(std::string_view text)
{
    m_composition.clear();
    std::string inserted = cleaned(text);
    if (m_maximumCharacters.has_value()) {
        const std::size_t present = characterCount(m_text);
        // Room is what the maximum leaves after the present characters, never below zero, so a
        // full field drops the whole insertion.
        const std::size_t room =
            *m_maximumCharacters > present ? *m_maximumCharacters - present : 0;
        inserted = text::firstCharacters(inserted, room);
    }
    if (inserted.empty()) {
        return;
    }
    m_text.insert(m_caret, inserted);
    // A combining mark joins the character before it, so the caret lands on the first boundary
    // at or after the inserted text.
    const std::size_t end = m_caret + inserted.size();
    const auto offsets = characterOffsets(m_text);
    m_caret = *std::lower_bound(offsets.begin(), offsets.end(), end);
}

void TextFieldState::setComposition(std::string_view text)
{
    m_composition = cleaned(text);
}

std::size_t TextFieldState::previousBoundary(std::size_t offset) const
{
    const auto offsets = characterOffsets(m_text);
    const auto after = std::lower_bound(offsets.begin(), offsets.end(), offset);
    // The previous boundary is the last one strictly before the offset; at 0 it stays 0, so
    // deleting backward there removes nothing.
    return after == offsets.begin() ? 0 : *std::prev(after);
}

std::size_t TextFieldState::nextBoundary(std::size_t offset) const
{
    const auto offsets = characterOffsets(m_text);
    const auto after = std::upper_bound(offsets.begin(), offsets.end(), offset);
    // The next boundary is the first one strictly after the offset; at the end it stays at the
    // text length, so deleting forward there removes nothing.
    return after == offsets.end() ? m_text.size() : *after;
}

KeyHandling TextFieldState::pressKey(TextEditingKey key)
{
    // Submit and cancel are always returned as ignored, and so is every key while a composition is
    // in progress.
    if (isComposing() || key == TextEditingKey::submit || key == TextEditingKey::cancel) {
        return KeyHandling::ignored;
    }
    switch (key) {
    case TextEditingKey::deleteBackward: {
        const std::size_t start = previousBoundary(m_caret);
        // Erasing back to the previous boundary removes one whole character, whatever its byte
        // length.
        m_text.erase(start, m_caret - start);
        m_caret = start;
        break;
    }
    case TextEditingKey::deleteForward:
        m_text.erase(m_caret, nextBoundary(m_caret) - m_caret);
        break;
    case TextEditingKey::moveLeft:
        m_caret = previousBoundary(m_caret);
        break;
    case TextEditingKey::moveRight:
        m_caret = nextBoundary(m_caret);
        break;
    case TextEditingKey::moveToStart:
        m_caret = 0;
        break;
    case TextEditingKey::moveToEnd:
        m_caret = m_text.size();
        break;
    case TextEditingKey::submit:
    case TextEditingKey::cancel:
        break;
    }
    return KeyHandling::handled;
}

} // namespace platform::ui
