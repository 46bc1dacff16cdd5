#include "ImageDrawing.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>

namespace platform::ui {

namespace {

// Cairo's own limit on either side of an image surface.
constexpr std::uint32_t largestCairoSide = 32767;
// A camera frame, the one before it, and a few pictures that stay.
constexpr std::size_t convertedImageLimit = 4;

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfaceHandle = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

SurfaceHandle premultipliedSurface(const image::RGBA8Image& pixels)
{
    if (!pixels.isValid() || pixels.width > largestCairoSide || pixels.height > largestCairoSide) {
        return nullptr;
    }
    SurfaceHandle surface(cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, static_cast<int>(pixels.width), static_cast<int>(pixels.height)));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return nullptr;
    }
    cairo_surface_flush(surface.get());
    unsigned char* target = cairo_image_surface_get_data(surface.get());
    const std::size_t stride =
        static_cast<std::size_t>(cairo_image_surface_get_stride(surface.get()));
    const auto premultiplied = [](std::uint32_t component, std::uint32_t alpha) {
        return (component * alpha + 127) / 255;
    };
    for (std::size_t y = 0; y < pixels.height; ++y) {
        const std::uint8_t* source = &pixels.pixels[y * pixels.width * 4];
        unsigned char* row = target + y * stride;
        for (std::size_t x = 0; x < pixels.width; ++x) {
            const std::uint32_t alpha = source[x * 4 + 3];
            // Cairo's ARGB32 is one native-endian word per pixel.
            const std::uint32_t word = alpha << 24 | premultiplied(source[x * 4], alpha) << 16 |
                                       premultiplied(source[x * 4 + 1], alpha) << 8 |
                                       premultiplied(source[x * 4 + 2], alpha);
            std::memcpy(row + x * 4, &word, sizeof word);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

class ConvertedImages {
public:
    static ConvertedImages& shared()
    {
        static ConvertedImages images;
        return images;
    }

    // A new reference to the converted pixels, none when they cannot be drawn.
    SurfaceHandle surfaceFor(const std::shared_ptr<const image::RGBA8Image>& pixels)
    {
        const std::scoped_lock lock(m_mutex);
        std::erase_if(m_entries, [](const Entry& entry) { return entry.source.expired(); });
        // Compared by owner: a bitmap freed and another made at its address is not mistaken
        // for it while an entry still watches the first.
        const auto found =
            std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
                return !entry.source.owner_before(pixels) && !pixels.owner_before(entry.source);
            });
        if (found != m_entries.end()) {
            return SurfaceHandle(cairo_surface_reference(found->surface.get()));
        }
        SurfaceHandle surface = premultipliedSurface(*pixels);
        if (surface == nullptr) {
            return nullptr;
        }
        m_entries.push_front({pixels, SurfaceHandle(cairo_surface_reference(surface.get()))});
        if (m_entries.size() > convertedImageLimit) {
            m_entries.pop_back();
        }
        return surface;
    }

private:
    struct Entry {
        std::weak_ptr<const image::RGBA8Image> source;
        SurfaceHandle surface;
    };
    std::mutex m_mutex;
    std::deque<Entry> m_entries; // the latest first
};

} // namespace

void drawImage(cairo_t* context, const std::shared_ptr<const image::RGBA8Image>& pixels,
               ContentMode mode, const Rect& frame)
{
    if (pixels == nullptr || !pixels->isValid() || !(frame.width > 0) || !(frame.height > 0)) {
        return;
    }
    const SurfaceHandle surface = ConvertedImages::shared().surfaceFor(pixels);
    if (surface == nullptr) {
        return;
    }
    const double width = pixels->width;
    const double height = pixels->height;
    const double horizontal = frame.width / width;
    const double vertical = frame.height / height;
    const double scale =
        mode == ContentMode::fill ? std::max(horizontal, vertical) : std::min(horizontal, vertical);
    const Rect placed{frame.x + (frame.width - width * scale) / 2,
                      frame.y + (frame.height - height * scale) / 2, width * scale, height * scale};
    // What overhangs the frame is cut away, and nothing is drawn beside the picture.
    const double left = std::max(frame.minX(), placed.minX());
    const double top = std::max(frame.minY(), placed.minY());
    const double right = std::min(frame.maxX(), placed.maxX());
    const double bottom = std::min(frame.maxY(), placed.maxY());
    cairo_save(context);
    cairo_new_path(context);
    cairo_rectangle(context, left, top, right - left, bottom - top);
    cairo_clip(context);
    cairo_translate(context, placed.x, placed.y);
    cairo_scale(context, scale, scale);
    cairo_set_source_surface(context, surface.get(), 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(context);
    // Padding keeps the picture's edge pixels from fading into the transparency around it.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    cairo_paint(context);
    cairo_restore(context);
}

} // namespace platform::ui
