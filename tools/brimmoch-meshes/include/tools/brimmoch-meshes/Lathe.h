#pragma once

// Solids of revolution about the Y axis from a profile of (radius, height) points: turned
// feet, stems, bowls, checkers and pits. A profile that starts and ends on the axis gives a
// closed solid. Flutes, lobes and gadroons come from a radial modulation of the profile.

#include "tools/brimmoch-meshes/Mesh.h"

#include <functional>
#include <glm/vec2.hpp>
#include <vector>

namespace brimmoch::meshes {

class LatheProfile {
public:
    // The first point; later points continue the outline.
    explicit LatheProfile(glm::vec2 radiusAndHeight, const Surface& surface);

    // A straight span to the point, with the current surface.
    LatheProfile& lineTo(glm::vec2 radiusAndHeight, int segments = 1);
    // A circular arc to the point about `centre` (radius, height), the short way round;
    // `segments` straight pieces.
    LatheProfile& arcTo(glm::vec2 radiusAndHeight, glm::vec2 centre, int segments);
    // A sharp edge at the current point: spans on either side keep their own normals.
    LatheProfile& crease();
    // The surface of the spans that follow; a change of surface is also a sharp edge.
    LatheProfile& surface(const Surface& surface);

    struct Point {
        glm::vec2 radiusAndHeight;
        bool crease = false;
    };
    struct Span {
        std::vector<Point> points; // smooth run of the outline
        Surface surface;
    };
    // The outline cut at every crease and surface change into smooth spans.
    std::vector<Span> spans() const;

private:
    struct Step {
        glm::vec2 radiusAndHeight;
        bool crease;
        Surface surface; // of the span that ends here
    };
    std::vector<Step> m_steps;
    Surface m_current;
};

struct LatheOptions {
    int segments = 48;
    // The radius actually used at angle theta (radians) and height h for the profile radius r;
    // must return 0 for r = 0. Empty: the profile radius.
    std::function<float(float theta, float height, float radius)> radialModulation;
    // Scale of the colour at angle theta and height h (grooves, recesses). Empty: 1.
    std::function<float(float theta, float height)> colorShade;
};

Mesh lathe(const LatheProfile& profile, const LatheOptions& options);

// Flute helpers. A groove profile across `count` flutes: 0 on the ridges, 1 at the bottom of
// each groove; `sharpness` narrows the grooves.
float fluteGroove(float theta, int count, float sharpness);
// 0 outside [low, high], 1 inside, with smooth shoulders of width `shoulder`.
float heightBand(float height, float low, float high, float shoulder);

} // namespace brimmoch::meshes
