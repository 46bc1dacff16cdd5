// What the world draws each frame.
//
// FIXME: The scene population is not written yet: the table pushes no instance and no light.

#include "app/BrimmochTarvelWorld.h"

void BrimmochTarvelWorld::populateScene([[maybe_unused]] VollarySceneBuilder& into,
                                        [[maybe_unused]] const VollaryMeshVault& vault)
{
}
