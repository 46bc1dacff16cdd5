#pragma once

// The game-feel juice of a view: screen shake from trauma, a hit-stop pause, an impact squash
// and floating text popups, published for views to read and advanced by step(). Main thread.

#include "TallowickCreatorStudio/Juice/TeskJuiceFloatingPopupV1030.h"

#include "platform/core/Published.h"

#include <cstdint>
#include <glm/vec2.hpp>
#include <optional>
#include <string>
#include <vector>

class TeskGameFeelJuiceControllerV1030 : public platform::ObservableObject {
public:
    static constexpr double popupLifetime = 1.35;
    static constexpr double popupRisePerSecond = 0.085;
    static constexpr std::size_t popupsKept = 12;

    TeskGameFeelJuiceControllerV1030() = default;

    // Shake energy, 0 to 1.
    platform::Published<double> trauma{*this, 0.0};
    // Translation of the shaken view: x is the width, y the height.
    platform::Published<glm::dvec2> shakeOffset{*this, glm::dvec2(0.0)};
    platform::Published<double> shakeAngleDeg{*this, 0.0};
    platform::Published<double> hitStopRemaining{*this, 0.0};
    platform::Published<double> squashScaleX{*this, 1.0};
    platform::Published<double> squashScaleY{*this, 1.0};
    // Oldest first.
    platform::Published<std::vector<TeskJuiceFloatingPopupV1030>> popups{*this, {}};
    platform::Published<std::int64_t> totalImpactCount{*this, 0};
    platform::Published<std::string> lastClipStatus{*this, std::string()};

    // The sum of the step times, the phase of the shake.
    double elapsed() const { return m_elapsed; }

    void triggerImpact(double intensity, double hitStopSeconds,
                       const std::optional<std::string>& popupText, std::uint32_t popupHex,
                       glm::dvec2 normalizedPos);
    // Advances by a frame of `dt` seconds, flown as steps of at most 0.05 s; true while a
    // hit-stop is in force.
    bool step(double dt);

private:
    // One step of `step` seconds within the step bounds.
    void stepOnce(double step);

    double m_elapsed = 0.0;
};
