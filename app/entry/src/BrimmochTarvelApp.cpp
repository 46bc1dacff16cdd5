#include "app/entry/BrimmochTarvelApp.h"

#include "app/BrimmochTarvelWorld.h"
#include "engine/ui/shell/VollaryWindowGroup.h"

std::shared_ptr<VollaryUniversalSessionHost> BrimmochTarvelApp::makeHost()
{
    auto world = std::make_shared<BrimmochTarvelWorld>(0, firstMatchSeed);
    return VollaryUniversalSessionHost::make(telemetrySlug, std::move(world),
                                             BrimmochTarvelWorld::vaultSpec());
}

VollaryUniversalAppShellView BrimmochTarvelApp::body()
{
    return VollaryUniversalAppShellView(&BrimmochTarvelApp::makeHost);
}

int BrimmochTarvelApp::main()
{
    return VollaryWindowGroup::main(std::string(windowTitle), body());
}
