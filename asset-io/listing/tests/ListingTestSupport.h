#pragma once

// Frames for the listing generators without a GPU: a textured picture that differs from frame
// to frame (so the encoder has real work and the movie real size), counted, with sizes that can
// be made to fail.

#include "asset-io/listing/OffscreenRender.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace listing_test {

class FakeFrames {
public:
    enum class Texture { noise, flat };

    explicit FakeFrames(Texture texture = Texture::noise)
        : m_texture(texture)
    {
    }

    // The render function; the object must outlive it.
    OffscreenRender render();
    void failFrameOfSize(std::int64_t width, std::int64_t height)
    {
        m_failing.insert({width, height});
    }
    const std::vector<std::pair<std::int64_t, std::int64_t>>& requests() const
    {
        return m_requests;
    }

private:
    Texture m_texture;
    std::uint32_t m_seed = 1;
    std::set<std::pair<std::int64_t, std::int64_t>> m_failing;
    std::vector<std::pair<std::int64_t, std::int64_t>> m_requests;
};

} // namespace listing_test
