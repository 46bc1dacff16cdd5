/*
 * Models the six heroes, each as a function that adds placed boxes, cylinders, spheres and lathes
 * to a fresh model with shared or local finishes. modelHero looks a file name up in the catalog's
 * canonical name list, calls the modeller at the same index and then grounds the result, so the
 * modellers array must keep the catalog's order. writeHeroKit walks that same list and writes each
 * model's layout. Many parts start exactly at the top height of the part below them.
 */
#include "HeroStems.h"

#include "asset-io/herokit/TeskBlenderHeroKitCatalogV1040.h"

#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace herokit::meshes {

namespace {

constexpr float quarterTurn = std::numbers::pi_v<float> / 2;
constexpr glm::vec3 xAxis{1, 0, 0};
constexpr glm::vec3 zAxis{0, 0, 1};

// Fields follow Finish's member order: colour, roughness, metallic, emissive.
const Finish lacquer{{0.02f, 0.02f, 0.025f}, 0.1f, 0.0f, false};
const Finish ivory{{0.92f, 0.9f, 0.84f}, 0.35f, 0.0f, false};
const Finish brass{{0.86f, 0.66f, 0.28f}, 0.25f, 0.9f, false};
const Finish steel{{0.62f, 0.64f, 0.68f}, 0.3f, 0.85f, false};
const Finish rubber{{0.06f, 0.06f, 0.07f}, 0.9f, 0.0f, false};

HeroModel grandPiano()
{
    HeroModel model;
    // The curved case: a straight body and a rounded tail, on three turned legs.
    model.addBox(placedAt({0.0f, 0.72f, -0.1f}), {1.5f, 0.32f, 1.3f}, lacquer);
    // The tail cylinder runs from y 0.56 to 0.88, the same span as the body box centred at 0.72
    // with height 0.32. Its z scale of 0.7 narrows the 0.6 radius to 0.42 along z.
    model.addCylinder(placedAt({0.15f, 0.56f, -0.75f}, 0.0f, {1.0f, 1.0f, 0.7f}), 0.6f, 0.32f, 28,
                      lacquer);
    // The lid, propped open towards the audience.
    model.addBox(turned(placedAt({0.0f, 1.22f, -0.45f}), 0.5f, zAxis), {1.45f, 0.03f, 1.6f},
                 lacquer);
    model.addCylinder(placedAt({-0.45f, 0.88f, -0.35f}), 0.015f, 0.62f, 8, brass);
    for (const glm::vec3 leg : {glm::vec3(-0.65f, 0.0f, 0.45f), glm::vec3(0.65f, 0.0f, 0.45f),
                                glm::vec3(0.2f, 0.0f, -1.05f)}) {
        // Each leg closes on the axis at both ends. Its radius is 0.07 at the floor, narrows to
        // 0.05 at 0.3 and widens to 0.08 at 0.56, where the case begins.
        model.addLathe(
            placedAt(leg),
            std::array<glm::vec2, 5>{
                {{0.0f, 0.0f}, {0.07f, 0.0f}, {0.05f, 0.3f}, {0.08f, 0.56f}, {0.0f, 0.56f}}},
            12, lacquer);
    }
    // The keyboard: a bed of white keys with the black keys raised above it.
    model.addBox(placedAt({0.0f, 0.62f, 0.7f}), {1.4f, 0.06f, 0.28f}, ivory);
    // Positions whose remainder by 7 is 2 or 6 are skipped, which leaves black keys in groups of
    // two and three. Of the 20 positions 5 are skipped and 15 drawn, 0.066 apart from x -0.64.
    for (int key = 0; key < 20; ++key) {
        if (key % 7 == 2 || key % 7 == 6) {
            continue;
        }
        model.addBox(placedAt({-0.64f + 0.066f * static_cast<float>(key), 0.67f, 0.64f}),
                     {0.035f, 0.04f, 0.16f}, lacquer);
    }
    model.addBox(placedAt({0.0f, 0.4f, 0.7f}), {0.25f, 0.04f, 0.12f}, brass);
    return model;
}

HeroModel crystalChandelier()
{
    HeroModel model;
    const Finish crystal{{0.72f, 0.86f, 1.0f}, 0.05f, 0.2f, false};
    const Finish flame{{1.0f, 0.78f, 0.42f}, 0.2f, 0.0f, true};
    // A display base and the brass stem that carries the tiers.
    model.addCylinder(placedAt({0.0f, 0.0f, 0.0f}), 0.35f, 0.06f, 24, brass);
    model.addCylinder(placedAt({0.0f, 0.06f, 0.0f}), 0.04f, 1.3f, 12, brass);
    for (int tier = 0; tier < 2; ++tier) {
        const float height = 0.55f + 0.45f * static_cast<float>(tier);
        const float radius = 0.75f - 0.3f * static_cast<float>(tier);
        const int arms = 8 - 2 * tier;
        // The plate profile leaves the axis, reaches the tier radius at 0.06, rises to 0.1 and
        // returns to the axis at 0.12. Placed 0.08 below the tier, the plate spans height - 0.08
        // to height + 0.04. Tier 0 sits at 0.55 with radius 0.75 and eight arms, and tier 1 at 1.0
        // with radius 0.45 and six arms.
        model.addLathe(placedAt({0.0f, height - 0.08f, 0.0f}),
                       std::array<glm::vec2, 4>{
                           {{0.0f, 0.0f}, {radius, 0.06f}, {radius, 0.1f}, {0.0f, 0.12f}}},
                       32, brass);
        for (int arm = 0; arm < arms; ++arm) {
            const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(arm) /
                                static_cast<float>(arms);
            const glm::vec3 tip(radius * std::cos(angle), height, radius * std::sin(angle));
            // The candle stands from 0.04 to 0.18 above the tip. The flame above it is a sphere
            // stretched 1.6 times along y, so it reaches 0.056 above and below its centre.
            model.addCylinder(placedAt(tip + glm::vec3(0.0f, 0.04f, 0.0f)), 0.03f, 0.14f, 8, ivory);
            model.addSphere(placedAt(tip + glm::vec3(0.0f, 0.22f, 0.0f), 0.0f, {1.0f, 1.6f, 1.0f}),
                            0.035f, 8, flame);
            // Crystal drops hang below each arm.
            model.addLathe(
                placedAt(tip - glm::vec3(0.0f, 0.1f, 0.0f)),
                std::array<glm::vec2, 3>{{{0.0f, -0.18f}, {0.06f, -0.05f}, {0.0f, 0.0f}}}, 6,
                crystal);
        }
    }
    // Centred on 1.42, just above the stem's end at 1.36, this sphere reaches 1.54, the
    // chandelier's highest point.
    model.addSphere(placedAt({0.0f, 1.42f, 0.0f}), 0.12f, 16, crystal);
    return model;
}

HeroModel coopMoverBot()
{
    HeroModel model;
    const Finish shell{{0.95f, 0.55f, 0.12f}, 0.4f, 0.1f, false};
    const Finish visor{{0.15f, 0.9f, 0.95f}, 0.1f, 0.0f, true};
    // The chassis on four wheels, a lifting deck and a head with a glowing visor.
    model.addBox(placedAt({0.0f, 0.35f, 0.0f}), {1.1f, 0.3f, 0.8f}, shell);
    for (const float x : {-0.42f, 0.42f}) {
        for (const float z : {-0.45f, 0.45f}) {
            // A quarter turn about x points the cylinder's axis along +z, so each wheel spans z -
            // 0.08 to z + 0.08. With radius 0.2 about y 0.2, the wheels touch y = 0.
            model.addCylinder(turned(placedAt({x, 0.2f, z - 0.08f}), quarterTurn, xAxis), 0.2f,
                              0.16f, 20, rubber);
        }
    }
    model.addBox(placedAt({0.0f, 0.52f, 0.0f}), {1.2f, 0.04f, 0.9f}, steel);
    model.addBox(placedAt({0.0f, 0.9f, -0.15f}), {0.5f, 0.7f, 0.35f}, shell);
    model.addSphere(placedAt({0.0f, 1.38f, -0.15f}), 0.26f, 20, steel);
    // The visor spans z 0.05 to 0.11. The head sphere, radius 0.26 about z -0.15, also reaches
    // forward to 0.11, so the visor's front lies flush with the head's front.
    model.addBox(placedAt({0.0f, 1.4f, 0.08f}), {0.34f, 0.09f, 0.06f}, visor);
    for (const float side : {-1.0f, 1.0f}) {
        model.addBox(turned(placedAt({side * 0.36f, 0.95f, 0.05f}), -0.6f, xAxis),
                     {0.1f, 0.5f, 0.1f}, steel);
    }
    return model;
}

HeroModel plasmaCoreTank()
{
    HeroModel model;
    const Finish core{{0.55f, 0.25f, 1.0f}, 0.1f, 0.0f, true};
    const Finish glass{{0.3f, 0.35f, 0.45f}, 0.05f, 0.8f, false};
    // A plinth, the glowing core in a ribbed cage, and a domed cap with pipes.
    model.addCylinder(placedAt({0.0f, 0.0f, 0.0f}), 0.7f, 0.18f, 32, steel);
    model.addCylinder(placedAt({0.0f, 0.18f, 0.0f}), 0.28f, 1.1f, 24, core);
    // Four struts of the cage round the core leave it in view.
    for (int strut = 0; strut < 4; ++strut) {
        // Half-step angles put the struts at 45°, 135°, 225° and 315°, at radius 0.44, between the
        // core's 0.28 and the ribs' 0.48.
        const float angle = quarterTurn * (static_cast<float>(strut) + 0.5f);
        model.addCylinder(placedAt({0.44f * std::cos(angle), 0.18f, 0.44f * std::sin(angle)}),
                          0.035f, 1.1f, 8, glass);
    }
    for (int rib = 0; rib < 3; ++rib) {
        model.addCylinder(placedAt({0.0f, 0.3f + 0.36f * static_cast<float>(rib), 0.0f}), 0.48f,
                          0.05f, 32, brass);
    }
    // The dome profile starts at radius 0.5 rather than on the axis, so it has no bottom cap. It
    // closes on the axis 0.34 higher, at 1.62, right above where the core ends at 1.28.
    model.addLathe(
        placedAt({0.0f, 1.28f, 0.0f}),
        std::array<glm::vec2, 4>{{{0.5f, 0.0f}, {0.48f, 0.12f}, {0.25f, 0.3f}, {0.0f, 0.34f}}}, 32,
        steel);
    for (const float side : {-1.0f, 1.0f}) {
        model.addCylinder(placedAt({side * 0.62f, 0.18f, 0.0f}), 0.06f, 1.0f, 12, brass);
        // Turning by side times a quarter turn about z points each elbow inwards: for side +1, y
        // maps to -x, and for side -1, to +x. Each elbow runs 0.2 from the top of its upright pipe
        // at 1.18.
        model.addCylinder(turned(placedAt({side * 0.62f, 1.18f, 0.0f}), side * quarterTurn, zAxis),
                          0.06f, 0.2f, 12, brass);
    }
    return model;
}

HeroModel golfProAvatar()
{
    HeroModel model;
    const Finish skin{{0.86f, 0.64f, 0.5f}, 0.6f, 0.0f, false};
    const Finish polo{{0.2f, 0.72f, 0.36f}, 0.7f, 0.0f, false};
    const Finish slacks{{0.9f, 0.9f, 0.86f}, 0.7f, 0.0f, false};
    const Finish cap{{0.1f, 0.2f, 0.55f}, 0.6f, 0.0f, false};
    // A golfer at address: shoes, legs, torso, arms down to the grip, head and cap, the club.
    for (const float side : {-1.0f, 1.0f}) {
        model.addBox(placedAt({side * 0.14f, 0.04f, 0.04f}), {0.12f, 0.08f, 0.28f}, rubber);
        model.addCylinder(placedAt({side * 0.14f, 0.08f, 0.0f}), 0.07f, 0.78f, 12, slacks);
        // The arms hang from the shoulders, reaching forward to the grip.
        model.addCylinder(
            turned(placedAt({side * 0.24f, 1.42f, 0.0f}), std::numbers::pi_v<float> - 0.5f, xAxis),
            0.05f, 0.55f, 10, polo);
    }
    model.addLathe(placedAt({0.0f, 0.86f, 0.0f}),
                   std::array<glm::vec2, 5>{
                       {{0.0f, 0.0f}, {0.2f, 0.0f}, {0.18f, 0.3f}, {0.24f, 0.62f}, {0.0f, 0.66f}}},
                   20, polo);
    model.addCylinder(placedAt({0.0f, 1.5f, 0.0f}), 0.05f, 0.08f, 10, skin);
    // The head, radius 0.13 about 1.68, sits on the neck ending at 1.58 and under the cap, whose
    // top at 1.84 is the avatar's highest point.
    model.addSphere(placedAt({0.0f, 1.68f, 0.0f}), 0.13f, 18, skin);
    model.addLathe(placedAt({0.0f, 1.72f, 0.0f}),
                   std::array<glm::vec2, 3>{{{0.14f, 0.0f}, {0.12f, 0.08f}, {0.0f, 0.12f}}}, 18,
                   cap);
    model.addBox(placedAt({0.0f, 1.73f, 0.14f}), {0.2f, 0.02f, 0.12f}, cap);
    // The club runs from the hands at the waist down to the head beside the front foot.
    model.addSphere(placedAt({0.0f, 0.95f, 0.3f}), 0.06f, 10, skin);
    // A turn of 2.75 about x aims the shaft along about (0, -0.92, 0.38). Its 0.95 length ends
    // near y 0.07, z 0.66, beside the club head box at 0.04, 0.58.
    model.addCylinder(turned(placedAt({0.0f, 0.95f, 0.3f}), 2.75f, xAxis), 0.015f, 0.95f, 8, steel);
    model.addBox(placedAt({0.05f, 0.04f, 0.58f}), {0.16f, 0.06f, 0.05f}, steel);
    return model;
}

HeroModel siliconDiePackage()
{
    HeroModel model;
    const Finish substrate{{0.1f, 0.42f, 0.2f}, 0.6f, 0.0f, false};
    const Finish die{{0.3f, 0.32f, 0.4f}, 0.15f, 0.6f, false};
    const Finish trace{{0.1f, 0.95f, 0.6f}, 0.2f, 0.0f, true};
    // A chip on a display pedestal: substrate, gold pins round the edge, the heat spreader
    // and a glowing trace pattern on the die.
    model.addLathe(
        placedAt({0.0f, 0.0f, 0.0f}),
        std::array<glm::vec2, 4>{{{0.0f, 0.0f}, {0.9f, 0.0f}, {0.8f, 0.2f}, {0.0f, 0.2f}}}, 32,
        steel);
    model.addBox(placedAt({0.0f, 0.24f, 0.0f}), {1.1f, 0.08f, 1.1f}, substrate);
    for (int pin = 0; pin < 12; ++pin) {
        // Pin positions go from -0.5 to 0.5 in 11 equal steps, and each position is used on all
        // four edges at ±0.52. That gives 48 pins, which straddle the substrate's top at 0.28.
        const float along = -0.5f + static_cast<float>(pin) / 11.0f;
        for (const float side : {-1.0f, 1.0f}) {
            model.addBox(placedAt({along, 0.28f, side * 0.52f}), {0.04f, 0.02f, 0.08f}, brass);
            model.addBox(placedAt({side * 0.52f, 0.28f, along}), {0.08f, 0.02f, 0.04f}, brass);
        }
    }
    model.addBox(placedAt({0.0f, 0.33f, 0.0f}), {0.7f, 0.1f, 0.7f}, die);
    for (int line = 0; line < 4; ++line) {
        const float offset = -0.21f + 0.14f * static_cast<float>(line);
        // Offsets -0.21, -0.07, 0.07 and 0.21 give a four-by-four grid of traces lying on the
        // die's top at 0.38.
        model.addBox(placedAt({offset, 0.385f, 0.0f}), {0.03f, 0.012f, 0.56f}, trace);
        model.addBox(placedAt({0.0f, 0.385f, offset}), {0.56f, 0.012f, 0.03f}, trace);
    }
    return model;
}

} // namespace

HeroModel modelHero(std::string_view filename)
{
    using Catalog = TeskBlenderHeroKitCatalogV1040;
    HeroModel (*const modellers[])() = {grandPiano,     crystalChandelier, coopMoverBot,
                                        plasmaCoreTank, golfProAvatar,     siliconDiePackage};
    for (std::size_t hero = 0; hero < Catalog::canonicalFilenames.size(); ++hero) {
        if (Catalog::canonicalFilenames[hero] == filename) {
            HeroModel model = modellers[hero]();
            model.standOnGround();
            return model;
        }
    }
    throw std::invalid_argument("no hero is called " + std::string(filename));
}

void writeHeroKit(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    for (const std::string_view filename : TeskBlenderHeroKitCatalogV1040::canonicalFilenames) {
        TwmsWriter::write(folder / filename, modelHero(filename).layout());
    }
}

} // namespace herokit::meshes
