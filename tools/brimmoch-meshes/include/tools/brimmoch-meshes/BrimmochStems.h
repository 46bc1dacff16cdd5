#pragma once

// The twelve meshes of the board-game box, modelled to the positions and scales at which the
// table draws them. All but the dice are stood on the ground and centred by the vault when
// it loads them, so each is modelled standing on y = 0; the dice keep their authored origin,
// which is their centre.

#include "tools/brimmoch-meshes/Mesh.h"

#include <array>
#include <string_view>

namespace brimmoch::meshes {

struct StemModel {
    std::string_view stem; // the vault's name of the mesh; its file is stem + ".twmesh"
    Mesh (*build)();
};

// In the order of the game's vault spec.
const std::array<StemModel, 12>& brimmochStemModels();

// Backgammon cabinet: rosewood case on brass feet, green leather field with a gilt border,
// a moulded rim and a bar raised to 0.62, brass corner plates and hinges.
Mesh buildBackgammonCabinet();
// One inlaid point triangle: an ivory inlay in a brass stringing, 0.01 thick.
Mesh buildInlaidPoint();
// A fluted checker: bevelled disc with 24 flutes round its edge and a recessed face.
Mesh buildFlutedChecker();
// The doubling cube: an ivory cube with rounded edges; 64, 16, 32, 4 and 2 raised on the
// sides and bottom in framed panels, the top left plain for the value the table stamps on it.
Mesh buildDoublingCube();
// One square of the Royal Game of Ur board: a bitumen block with a lapis, red and shell inlay
// and five dots.
Mesh buildBabylonianUrSquare();
// The rosette laid on five of the squares: an eight-petalled flower of shell on lapis with a
// glowing gold heart.
Mesh buildSacredRosette();
// The four-tipped die of the Royal Game of Ur, tips along its value table; the two tips worth
// 1 are inlaid with shell.
Mesh buildTetraPyramidDie();
// A turned rosewood pit of the Kalah board; the stores are the same bowl stretched.
Mesh buildMancalaPit();
// A faceted gem for the Kalah pits.
Mesh buildRiverJadeGem();
// A standing brass oil lamp with a lobed font, two handles and a flame at the light's height.
Mesh buildBrassOilLamp();
// A silver goblet with a gilt rim, a gadrooned bowl and knop, and wine in it.
Mesh buildCarvedGoblet();
// The backgammon die: ivory with rounded edges and dished pips, 1 on +Y, 2 on +Z, 3 on +X,
// 4 on -X, 5 on -Z and 6 on -Y.
Mesh buildPrecisionIvoryDie();

} // namespace brimmoch::meshes
