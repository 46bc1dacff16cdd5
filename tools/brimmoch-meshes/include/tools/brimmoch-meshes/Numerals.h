#pragma once

// Raised numerals for the faces of a doubling cube: each digit is a few strokes (lines and
// arcs) in a cell 0.55 wide and 1 high, built as thin closed bars standing on a face.

#include "tools/brimmoch-meshes/Mesh.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <string_view>
#include <vector>

namespace brimmoch::meshes {

using Stroke = std::vector<glm::vec2>;

// The strokes of a digit '0' to '9' in its cell (x to the right, y up); none for another
// character.
std::vector<Stroke> digitStrokes(char digit);

// Where a line of text sits: the middle of the text on a face, the face's outward normal
// and the direction of the text's "up".
struct TextPlacement {
    glm::vec3 centre{0.0f};
    glm::vec3 normal{0.0f, 0.0f, 1.0f};
    glm::vec3 up{0.0f, 1.0f, 0.0f};
    float digitHeight = 0.4f;
    float strokeWidth = 0.05f;
    float relief = 0.01f; // how far the strokes stand out of the face
};

Mesh raisedText(std::string_view digits, const TextPlacement& placement, const Surface& surface);

// Strokes already laid out in face units about the placement's centre (x along "right",
// y along "up"), for frames and rules; digit height is not used.
Mesh raisedStrokes(const std::vector<Stroke>& strokes, const TextPlacement& placement,
                   const Surface& surface);

} // namespace brimmoch::meshes
