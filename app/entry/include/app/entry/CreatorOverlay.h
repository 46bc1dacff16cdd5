#pragma once

// The creator overlay of the application's window, on the real studio services: the facecam
// camera feed, the recorder of the window with the game's sound, the desktop's file manager,
// and consent for the camera and the microphone asked in the overlay itself.

#include "engine/session/VollaryUniversalSessionHost.h"
#include "engine/ui/creator/TeskCreatorStudioOverlayModifierV1045.h"

#include <map>
#include <memory>
#include <string>

struct CreatorOverlay {
    static constexpr const char* cameraQuestion = "Let the facecam use your camera?";
    static constexpr const char* microphoneQuestion = "Record your microphone with the game?";

    // The overlay factory of the shell. The controller behind it is made at the first layout.
    static std::shared_ptr<TeskCreatorStudioOverlayModifierV1045>
    make(const std::shared_ptr<VollaryUniversalSessionHost>& host);

    // The overlay's words in the language, the clip showing the game's title in it (`titles`
    // as the world lists them; English where it lists none for the language).
    static CreatorOverlayTexts texts(VollaryLanguage language,
                                     const std::map<VollaryLanguage, std::string>& titles);
};
