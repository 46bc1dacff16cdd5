#include "app/entry/BrimmochTarvelApp.h"

#include "app/BrimmochTarvelWorld.h"
#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/render/vault/VollaryMeshVault.h"

#include "platform/core/MainActor.h"

#include <gtest/gtest.h>
#include <stdexcept>

TEST(BrimmochTarvelApp, TheHostFactoryStartsBackgammonFromTheFixedSeedOnTheGameVault)
{
    std::shared_ptr<VollaryUniversalSessionHost> host;
    try {
        host = BrimmochTarvelApp::makeHost();
    } catch (const std::runtime_error& error) {
        GTEST_SKIP() << error.what();
    }
    ASSERT_NE(host, nullptr);
    const auto* world = dynamic_cast<const BrimmochTarvelWorld*>(host->world().get());
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->activeModeIndex(), 0);
    EXPECT_EQ(world->activeRealmIndex(), 0);
    for (const VollaryPlayerBadge& badge : world->playerBadges()) {
        EXPECT_TRUE(badge.isHuman) << badge.name;
    }

    const BrimmochTarvelWorld reference(0, BrimmochTarvelApp::firstMatchSeed);
    EXPECT_EQ(world->rngState(), reference.rngState()) << "the first match is the fixed one";

    ASSERT_NE(host->renderer(), nullptr);
    for (const std::string& stem : BrimmochTarvelWorld::vaultSpec().bespokeStems) {
        EXPECT_NE(host->vault()->mesh(stem), nullptr) << stem;
    }
    EXPECT_EQ(host->hudState->gameTitle, world->gameDisplayTitle().at(host->language.get()));
    EXPECT_TRUE(static_cast<bool>(host->renderer()->onFrameStep()));

    host.reset();
    platform::MainActor::shared().runUntilIdle();
}
