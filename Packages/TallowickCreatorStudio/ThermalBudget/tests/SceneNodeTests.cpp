/*
 * Tests SceneNode's tree rules and flattenedClone, which merges a node and its descendants into
 * one childless node whose geometry holds one part per geometry-bearing node.
 */
#include "TallowickCreatorStudio/ThermalBudget/SceneNode.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

TEST(SceneNode, HasAtMostOneParentAndNoCycles)
{
    const auto root = SceneNode::make();
    const auto branch = SceneNode::make();
    const auto leaf = SceneNode::make();
    EXPECT_TRUE(root->addChildNode(branch));
    EXPECT_TRUE(branch->addChildNode(leaf));
    EXPECT_EQ(leaf->parentNode(), branch);

    // A refused add returns false and leaves the tree as it was, so leaf still has no children
    // after three refusals.
    EXPECT_FALSE(leaf->addChildNode(root)) << "an ancestor cannot become a child";
    EXPECT_FALSE(leaf->addChildNode(leaf));
    EXPECT_FALSE(leaf->addChildNode(nullptr));
    EXPECT_TRUE(leaf->childNodes().empty());

    // leaf still belongs to branch here; adding it to root detaches it from branch first.
    EXPECT_TRUE(root->addChildNode(leaf)) << "adding moves the node";
    EXPECT_TRUE(branch->childNodes().empty());
    EXPECT_EQ(root->childNodes().size(), 2u);
    EXPECT_EQ(leaf->parentNode(), root);

    leaf->removeFromParentNode();
    EXPECT_EQ(root->childNodes().size(), 1u);
    EXPECT_FALSE(leaf->parentNode());
}

TEST(SceneNode, FlattensASubtreeIntoOneGeometryInItsOwnSpace)
{
    // The box carries two materials and the plane one, so the plane's materials start at index 2
    // in the merged list.
    const auto box = std::make_shared<SceneGeometry>(SceneGeometry::Box{},
                                                     std::vector<SceneMaterial>{{}, {0.5}});
    const auto plane = std::make_shared<SceneGeometry>(
        SceneGeometry::Plane{}, std::vector<SceneMaterial>{{1.0, SceneBlendMode::add, true}});

    const auto root = SceneNode::make(box);
    root->simdTransform = glm::translate(glm::mat4(1.0f), glm::vec3(100.0f, 0.0f, 0.0f));
    root->castsShadow = false;
    root->categoryBitMask = 6;
    const auto group = SceneNode::make();
    group->simdTransform = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 2.0f, 0.0f));
    const auto child = SceneNode::make(plane);
    child->simdTransform = glm::scale(glm::mat4(1.0f), glm::vec3(3.0f));
    root->addChildNode(group);
    group->addChildNode(child);

    // Parts are expressed in the root's own space. The root's geometry sits at identity, and the
    // plane gets group × child, a translation of (0, 2, 0) times a uniform scale of 3. The clone
    // copies the root's transform, shadow flag and category mask.
    const auto clone = root->flattenedClone();
    EXPECT_TRUE(clone->childNodes().empty());
    EXPECT_EQ(clone->simdTransform, root->simdTransform);
    EXPECT_FALSE(clone->castsShadow);
    EXPECT_EQ(clone->categoryBitMask, 6);
    ASSERT_TRUE(clone->geometry);
    ASSERT_EQ(clone->geometry->parts.size(), 2u);
    EXPECT_EQ(clone->geometry->parts[0].geometry, box);
    EXPECT_EQ(clone->geometry->parts[0].transform, glm::mat4(1.0f));
    EXPECT_EQ(clone->geometry->parts[0].firstMaterialIndex, 0u);
    EXPECT_EQ(clone->geometry->parts[1].geometry, plane);
    EXPECT_EQ(clone->geometry->parts[1].transform, group->simdTransform * child->simdTransform);
    EXPECT_EQ(clone->geometry->parts[1].firstMaterialIndex, 2u);
    EXPECT_EQ(clone->geometry->materials,
              (std::vector<SceneMaterial>{{}, {0.5}, {1.0, SceneBlendMode::add, true}}));

    // Changing the clone's third material shows that the materials were copied rather than shared
    // with the plane.
    clone->geometry->materials[2].isDoubleSided = false;
    EXPECT_TRUE(plane->materials[0].isDoubleSided) << "the clone's materials are its own";
    EXPECT_EQ(root->childNodes().size(), 1u) << "the original is left as it was";

    // A subtree with no geometry anywhere flattens to a clone with null geometry.
    EXPECT_FALSE(SceneNode::make()->flattenedClone()->geometry);
}
