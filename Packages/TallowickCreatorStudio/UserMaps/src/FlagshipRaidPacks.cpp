// The three flagship raid maps that every player has, whatever the vault holds.

#include "TallowickCreatorStudio/UserMaps/TeskUGCVaultStorageV1175.h"

#include <fmt/chrono.h>

#include <ctime>

namespace {

// Formats the current second as UTC with a literal trailing Z, the same fixed-width layout as
// createdISO, so comparing two such stamps as text also compares them in time.
std::string currentISOTimestamp()
{
    // std::time gives whole seconds and fmt::gmtime turns them into UTC fields, so no local time
    // zone or fraction of a second reaches the text.
    return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", fmt::gmtime(std::time(nullptr)));
}

// Every flagship prop stands on the ground, so y is fixed at 0 and only x and z are taken; the
// arguments after meshKind come in the order x, z, yaw, scale.
TeskUGCPropPlacementV1175 placement(std::string id, std::string label, std::string meshKind,
                                    float x, float z, float yawRad, float scale)
{
    return {.id = std::move(id),
            .label = std::move(label),
            .meshKind = std::move(meshKind),
            .x = x,
            .y = 0.0f,
            .z = z,
            .yawRad = yawRad,
            .scale = scale};
}

} // namespace

// The ids are fixed, because reloadAll matches these maps against the vault by id; the stamps are
// not fixed, because each call takes the time afresh.
std::vector<TeskUGCRaidMapRecordV1175> TeskUGCVaultStorageV1175::flagshipRaidPacks()
{
    // Taken once, so all three maps carry the same stamp. That stamp is the time of this call, so
    // every reload gives the flagships a new createdISO.
    const std::string now = currentISOTimestamp();
    // Each map is marked synced and has a fixed like count. Placement ids are unique only within
    // their own map: b1, b2, c1 and c2 in the first map, and g1 to g3 in the second.
    return {
        {.id = "flagship_6th_ave_mercy_siege",
         .title = "6th Ave Mercy Hospital Siege",
         .authorCallsign = "TALLOWICK-HQ",
         .district = "Midtown 6th Ave",
         .summary = "Walk-in Mercy Hospital sniper defense with fortified ConEd relay barricades "
                    "and explosive barrel chokepoints.",
         .placements =
             {
                 placement("b1", "East Chokepoint Barrel", "barrel", -8.5f, -56.0f, 0.4f, 1.0f),
                 placement("b2", "Mercy Doorway Barrel", "barrel", -12.0f, -63.0f, 1.1f, 1.0f),
                 placement("c1", "Substation Cover Crate", "crate", 4.2f, -44.0f, 0.25f, 1.25f),
                 placement("c2", "6th Ave Ambush Crate", "crate", -5.4f, -38.5f, -0.35f, 1.25f),
             },
         .likes = 412,
         .syncedToCloudKit = true,
         .createdISO = now},
        {.id = "flagship_coned_blackout_gauntlet",
         .title = "ConEd Blackout Convoy Gauntlet",
         .authorCallsign = "VAREK-M6",
         .district = "6th Ave Power Corridor",
         .summary = "High-speed 4P Warthog escort corridor with dual explosive traps around the "
                    "sparking ConEd Power Core.",
         .placements =
             {
                 placement("g1", "Core Flanking Barrel L", "barrel", -4.2f, -26.0f, 0.0f, 1.0f),
                 placement("g2", "Core Flanking Barrel R", "barrel", 4.2f, -26.0f, 0.5f, 1.0f),
                 placement("g3", "Substation Sandbag Crate", "crate", 6.5f, -43.5f, 0.15f, 1.35f),
             },
         .likes = 289,
         .syncedToCloudKit = true,
         .createdISO = now},
        {.id = "flagship_squall_killbox",
         .title = "Cat-4 Sootmire Killbox",
         .authorCallsign = "TALLOWICK-TESK",
         .district = "Times Square South",
         .summary = "Built for 3x Scrap Cat-4 Squalls \u2014 chained barrel dominoes designed to "
                    "bait Screamers and Acid Spitters.",
         .placements =
             {
                 placement("s1", "Domino Barrel 1", "barrel", 0.0f, -33.0f, 0.2f, 1.0f),
                 placement("s2", "Domino Barrel 2", "barrel", 2.2f, -36.5f, 0.8f, 1.0f),
                 placement("s3", "Domino Barrel 3", "barrel", -2.5f, -39.5f, 1.4f, 1.0f),
                 placement("s4", "Overwatch Crate", "crate", -6.0f, -29.0f, 0.45f, 1.2f),
             },
         .likes = 344,
         .syncedToCloudKit = true,
         .createdISO = now},
    };
}
