#pragma once

// Audits the package tree for the separation the portable build relies on: the simulation core
// includes none of the platform layers that stand in for the graphics, interface, media,
// vision and screen-recording frameworks, the creator studio includes none of the engine's
// render, session or interface modules, and the chip-placement title's project names both
// modular packages and not the monolith. Reads files only, writes nothing, never fails.
//
// A module's sources are the direct entries ending in ".cpp" or ".h" of its src/ folder and of
// its public header folder include/<package>/…; deeper folders and tests/ are not read. The
// simulation core is one module, Packages/TallowickSimCore; the creator studio has one module
// per family folder in Packages/TallowickCreatorStudio.

#include "export/TeskModularPackageAuditV1055.h"

#include <string>

namespace TeskModularTargetBuildProfilerV1055 {

// teskRootPath is the root of the package tree without a trailing slash; note that the
// modular build time comes first. The speed-up is monolithic / max(modular, 1), rounded to one
// decimal place.
TeskModularPackageAuditV1055 auditModularPackageGraph(const std::string& teskRootPath,
                                                      const std::string& ferroquillProjectPath,
                                                      double measuredModularBuildSec,
                                                      double measuredMonolithicBuildSec);

} // namespace TeskModularTargetBuildProfilerV1055
