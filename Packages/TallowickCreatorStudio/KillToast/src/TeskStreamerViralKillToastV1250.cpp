#include "TallowickCreatorStudio/KillToast/TeskStreamerViralKillToastV1250.h"

#include <utility>

TeskStreamerViralKillToastV1250::TeskStreamerViralKillToastV1250(std::optional<std::string> callout,
                                                                 bool clipBookmarked)
    : callout(std::move(callout))
    , clipBookmarked(clipBookmarked)
{
}

std::optional<KillToastLayout> TeskStreamerViralKillToastV1250::body() const
{
    if (!callout || callout->empty()) {
        return std::nullopt;
    }

    const KillToastColor accent = clipBookmarked ? KillToastColor::orange : KillToastColor::cyan;

    KillToastLayout layout;
    layout.symbol = {clipBookmarked ? "flame.fill" : "scope", 13.0, accent};
    layout.callout = {
        *callout, false, 12.0, KillToastFontDesign::rounded, 0.8, KillToastColor::white};
    if (clipBookmarked) {
        layout.tag = KillToastTag{
            {"CLIP READY", true, 9.0, KillToastFontDesign::monospaced, 0.0, KillToastColor::white},
        };
    }
    layout.borderColor = accent;
    return layout;
}
