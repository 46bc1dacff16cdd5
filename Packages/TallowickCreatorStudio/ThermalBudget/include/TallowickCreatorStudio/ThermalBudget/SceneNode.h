#pragma once

// A node of the small scene graph: an optional shared geometry, a transform relative to its
// parent, shadow and category settings, and child nodes. Nodes are reference objects made by
// make(); a node has at most one parent, and the graph never holds a cycle.

#include "TallowickCreatorStudio/ThermalBudget/SceneGeometry.h"

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <memory>
#include <vector>

class SceneNode : public std::enable_shared_from_this<SceneNode> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static std::shared_ptr<SceneNode> make(std::shared_ptr<SceneGeometry> geometry = nullptr);
    SceneNode(PassKey, std::shared_ptr<SceneGeometry> geometry);
    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;

    std::shared_ptr<SceneGeometry> geometry;
    // Relative to the parent; column-major, acting on column vectors.
    glm::mat4 simdTransform{1.0f};
    bool castsShadow = true;
    std::int64_t categoryBitMask = 1;

    const std::vector<std::shared_ptr<SceneNode>>& childNodes() const { return m_childNodes; }
    std::shared_ptr<SceneNode> parentNode() const { return m_parentNode.lock(); }

    // Moves the child here from any earlier parent. Refused (false) for a null child, this
    // node itself or one of its ancestors, which would make a cycle.
    bool addChildNode(const std::shared_ptr<SceneNode>& child);
    void removeFromParentNode();

    // A new node with this node's transform and settings and no children, whose geometry
    // merges this node's geometry and every descendant's, in depth-first order, placed in
    // this node's space, with copies of their materials; no geometry when the subtree has
    // none.
    std::shared_ptr<SceneNode> flattenedClone() const;

private:
    std::vector<std::shared_ptr<SceneNode>> m_childNodes;
    std::weak_ptr<SceneNode> m_parentNode;
};
