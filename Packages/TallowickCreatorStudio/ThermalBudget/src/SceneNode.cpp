/*
 * Builds and edits the node tree and flattens a subtree into one node. Parents own their children
 * by shared pointers while children point back weakly, so the ancestor walk and the detach reach
 * the parent through lock().
 */
#include "TallowickCreatorStudio/ThermalBudget/SceneNode.h"

#include <algorithm>
#include <utility>

namespace {

// Appends each node that has a geometry, in depth-first order. A part's firstMaterialIndex is the
// material count before its copies are appended, so parts with 2 and 3 materials start at 0 and 2.
void mergeSubtree(const SceneNode& node, const glm::mat4& transform, SceneGeometry& merged)
{
    if (node.geometry) {
        merged.parts.push_back({node.geometry, transform, merged.materials.size()});
        merged.materials.insert(merged.materials.end(), node.geometry->materials.begin(),
                                node.geometry->materials.end());
    }
    for (const auto& child : node.childNodes()) {
        mergeSubtree(*child, transform * child->simdTransform, merged);
    }
}

} // namespace

std::shared_ptr<SceneNode> SceneNode::make(std::shared_ptr<SceneGeometry> geometry)
{
    return std::make_shared<SceneNode>(PassKey(), std::move(geometry));
}

SceneNode::SceneNode(PassKey, std::shared_ptr<SceneGeometry> geometry)
    : geometry(std::move(geometry))
{
}

bool SceneNode::addChildNode(const std::shared_ptr<SceneNode>& child)
{
    if (!child) {
        return false;
    }
    // Walks up from this node; meeting the child on the way means adding it would close a cycle.
    for (const SceneNode* ancestor = this; ancestor;
         ancestor = ancestor->m_parentNode.lock().get()) {
        if (ancestor == child.get()) {
            return false;
        }
    }
    child->removeFromParentNode();
    child->m_parentNode = weak_from_this();
    m_childNodes.push_back(child);
    return true;
}

void SceneNode::removeFromParentNode()
{
    // The parent may hold the last reference to this node.
    const auto keepAlive = shared_from_this();
    const auto parent = m_parentNode.lock();
    m_parentNode.reset();
    if (!parent) {
        return;
    }
    std::erase_if(parent->m_childNodes,
                  [this](const std::shared_ptr<SceneNode>& node) { return node.get() == this; });
}

std::shared_ptr<SceneNode> SceneNode::flattenedClone() const
{
    auto clone = make();
    clone->simdTransform = simdTransform;
    clone->castsShadow = castsShadow;
    clone->categoryBitMask = categoryBitMask;

    auto merged = std::make_shared<SceneGeometry>();
    // The root part gets the identity, not simdTransform, because the clone carries that transform
    // itself.
    mergeSubtree(*this, glm::mat4(1.0f), *merged);
    if (!merged->parts.empty()) {
        clone->geometry = std::move(merged);
    }
    return clone;
}
