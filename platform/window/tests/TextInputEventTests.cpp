/*
 * Pushes hand-made SDL text events onto the queue, with only the events subsystem started, and
 * checks that pollEvents hands them back as textInput or textEditing events with their text and
 * composition cursor. A second test checks that starting and stopping text input before any window
 * exists neither activates it nor starts SDL's video layer.
 */
#include "platform/window/TextInput.h"
#include "platform/window/WindowEvent.h"

#include <SDL.h>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using platform::window::WindowEvent;
using platform::window::WindowEventKind;

namespace {

// The zeroed event keeps its terminator, since at most one byte less than the field is copied;
// longer text is cut.
SDL_Event textInput(const char* text)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, text, sizeof event.text.text - 1);
    return event;
}

SDL_Event composition(const char* text, Sint32 start, Sint32 length)
{
    SDL_Event event{};
    event.type = SDL_TEXTEDITING;
    std::strncpy(event.edit.text, text, sizeof event.edit.text - 1);
    event.edit.start = start;
    event.edit.length = length;
    return event;
}

// The long form owns its text on the heap; whoever polls it frees it.
SDL_Event longComposition(const char* text, Sint32 start)
{
    // The text is a heap copy, freed with SDL_free by pollTimedEvents once it is read; length
    // stays 0.
    SDL_Event event{};
    event.type = SDL_TEXTEDITING_EXT;
    event.editExt.text = SDL_strdup(text);
    event.editExt.start = start;
    return event;
}

} // namespace

TEST(TextInputEvents, CommittedAndComposedTextArriveAsTheyWereTyped)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    // Drains whatever was queued before, so the result holds only the events pushed here.
    platform::window::pollEvents();

    // A phrase longer than the short event's 32 bytes, in Devanagari, as an input method
    // composes it.
    const std::string longPhrase = "नमस्ते दोस्तों, खेल शुरू करें";
    // Covers a committed character, compositions with their cursor, a commit of composed text, an
    // emptied composition, a four-byte character, and a composition that only the long event form
    // can carry.
    std::vector<SDL_Event> sent = {
        textInput("a"),
        composition("ka", 2, 0),
        composition("か", 1, 0),
        textInput("か"),
        composition("", 0, 0),
        textInput("😀"),
        longComposition(longPhrase.c_str(), 5),
    };
    for (SDL_Event& event : sent) {
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    using enum WindowEventKind;
    const std::vector<WindowEvent> wanted = {
        {.kind = textInput, .text = "a"},
        {.kind = textEditing, .text = "ka", .compositionCursor = 2},
        {.kind = textEditing, .text = "か", .compositionCursor = 1},
        {.kind = textInput, .text = "か"},
        {.kind = textEditing, .text = ""},
        {.kind = textInput, .text = "😀"},
        {.kind = textEditing, .text = longPhrase, .compositionCursor = 5},
    };
    const std::vector<WindowEvent> received = platform::window::pollEvents();
    ASSERT_EQ(received.size(), wanted.size());
    for (std::size_t index = 0; index < wanted.size(); ++index) {
        EXPECT_TRUE(received[index] == wanted[index])
            << "event " << index << ": kind " << static_cast<int>(received[index].kind)
            << ", text '" << received[index].text << "', cursor "
            << received[index].compositionCursor;
    }
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST(TextInputEvents, SwitchingInputDoesNothingBeforeAWindowExists)
{
    // The check at the end needs video never to have started in this process.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        GTEST_SKIP() << "SDL's video layer runs in this process already";
    }
    platform::window::startTextInput({10, 20, 160, 24});
    EXPECT_FALSE(platform::window::isTextInputActive());
    platform::window::stopTextInput();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "switching text input starts no video layer";
}
