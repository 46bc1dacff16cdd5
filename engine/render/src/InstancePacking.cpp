/*
 * Fills one frame slot: packInstances copies each stem's batch into the ring span, in map order,
 * and returns the draw list that indexes it. packPointLights copies lights into their span. The
 * spans' sizes are the only caps.
 */
#include "InstancePacking.h"

#include <algorithm>
#include <iterator>

namespace InstancePacking {

std::vector<PackedBatch> packInstances(const VollarySceneBuilder& builder,
                                       const std::function<bool(std::string_view)>& hasMesh,
                                       std::span<VollaryInstanceGPU> ring)
{
    std::vector<PackedBatch> batches;
    const auto capacity = static_cast<std::int64_t>(ring.size());
    std::int64_t used = 0;
    // The map keeps its stems in ascending byte order already.
    for (const auto& [stem, batch] : builder.batchesByStem) {
        if (batch.empty() || !hasMesh(stem)) {
            continue;
        }
        // When the ring is nearly full the last batch is cut short. For example, with a capacity
        // of 3072, 3000 used and a batch of 100, 72 are copied and every later stem gets nothing.
        const std::int64_t remaining = capacity - used;
        if (remaining < 1) {
            break;
        }
        const std::int64_t count = std::min<std::int64_t>(remaining, std::ssize(batch));
        std::copy_n(batch.begin(), count, ring.begin() + used);
        // offset is the ring position the draw reads from, not a per-stem index.
        batches.push_back({stem, used, count});
        used += count;
    }
    return batches;
}

std::size_t packPointLights(std::span<const VollaryPointLightGPU> lights,
                            std::span<VollaryPointLightGPU> destination)
{
    // Lights beyond destination's size are dropped, and those first in the input are the ones
    // kept.
    const std::size_t count = std::min(lights.size(), destination.size());
    std::copy_n(lights.begin(), count, destination.begin());
    return count;
}

} // namespace InstancePacking
