#pragma once

// The shared-table card's status lines in the four languages of the HUD: what the table link is
// doing, said as it is on this system; the join card's own words; and those of the mode sheet
// with its card for hosting a table.

#include "engine/session/shareplay/VollarySharePlayCoordinator.h"
#include "engine/ui/shell/TableJoinCard.h"
#include "engine/ui/shell/VollaryUniversalAppShellView.h"
#include "engine/world/VollaryLanguage.h"

#include <optional>
#include <string>

struct TableLinkTexts {
    // Nothing for a link that has not been started.
    static std::optional<std::string> statusText(TableLinkStatus status, VollaryLanguage language);
    // English is the card's own.
    static TableJoinCardTexts joinCardTexts(VollaryLanguage language);
    // English is the sheet's own.
    static ModeSheetTexts modeSheetTexts(VollaryLanguage language);
};
