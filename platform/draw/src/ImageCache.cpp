#include "CanvasAccess.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

namespace platform::draw {

namespace {

std::uint32_t premultiplied(std::uint32_t component, std::uint32_t alpha)
{
    return (component * alpha + 127) / 255;
}

} // namespace

std::vector<std::uint8_t> premultipliedCopy(const image::RGBA8Image& image)
{
    std::vector<std::uint8_t> bytes(image.pixels.size());
    for (std::size_t offset = 0; offset < image.pixels.size(); offset += 4) {
        const std::uint8_t* source = image.pixels.data() + offset;
        const std::uint32_t alpha = source[3];
        const std::uint32_t word = alpha << 24 | premultiplied(source[0], alpha) << 16 |
                                   premultiplied(source[1], alpha) << 8 |
                                   premultiplied(source[2], alpha);
        std::memcpy(bytes.data() + offset, &word, 4);
    }
    return bytes;
}

namespace {

// Cairo's own limit on either side of an image surface.
constexpr std::uint32_t largestCairoSide = 32767;
// A camera frame, the one before it, and a few pictures that stay.
constexpr std::size_t convertedImageLimit = 4;

class ConvertedImages {
public:
    static ConvertedImages& shared()
    {
        static ConvertedImages images;
        return images;
    }

    // The premultiplied pixels of the image, converted on its first draw.
    std::shared_ptr<const std::vector<std::uint8_t>>
    pixelsFor(const std::shared_ptr<const image::RGBA8Image>& image)
    {
        const std::scoped_lock lock(m_mutex);
        std::erase_if(m_entries, [](const Entry& entry) { return entry.source.expired(); });
        // Compared by owner: a bitmap freed and another made at its address is not mistaken
        // for it while an entry still watches the first.
        const auto found =
            std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
                return !entry.source.owner_before(image) && !image.owner_before(entry.source);
            });
        if (found != m_entries.end()) {
            return found->pixels;
        }
        auto pixels = std::make_shared<const std::vector<std::uint8_t>>(premultipliedCopy(*image));
        m_entries.push_front({image, pixels});
        if (m_entries.size() > convertedImageLimit) {
            m_entries.pop_back();
        }
        return pixels;
    }

private:
    struct Entry {
        std::weak_ptr<const image::RGBA8Image> source;
        std::shared_ptr<const std::vector<std::uint8_t>> pixels;
    };
    std::mutex m_mutex;
    std::deque<Entry> m_entries; // the latest first
};

} // namespace

void drawCachedImageInto(cairo_t* context, const std::shared_ptr<const image::RGBA8Image>& image,
                         const Rect& placed, const Rect& visible)
{
    if (image == nullptr || !image->isValid() || image->width > largestCairoSide ||
        image->height > largestCairoSide || !(placed.width > 0) || !(placed.height > 0)) {
        return;
    }
    const std::shared_ptr<const std::vector<std::uint8_t>> pixels =
        ConvertedImages::shared().pixelsFor(image);
    // Cairo only reads a source surface.
    cairo_surface_t* const source = cairo_image_surface_create_for_data(
        const_cast<std::uint8_t*>(pixels->data()), CAIRO_FORMAT_ARGB32,
        static_cast<int>(image->width), static_cast<int>(image->height),
        static_cast<int>(image->width * 4));
    if (cairo_surface_status(source) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(source);
        return;
    }
    // What overhangs the visible part is cut away, and nothing is drawn beside the picture.
    const double left = std::max(visible.minX(), placed.minX());
    const double top = std::max(visible.minY(), placed.minY());
    const double right = std::min(visible.maxX(), placed.maxX());
    const double bottom = std::min(visible.maxY(), placed.maxY());
    cairo_save(context);
    cairo_new_path(context);
    cairo_rectangle(context, left, top, right - left, bottom - top);
    cairo_clip(context);
    cairo_translate(context, placed.x, placed.y);
    cairo_scale(context, placed.width / image->width, placed.height / image->height);
    cairo_set_source_surface(context, source, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(context);
    // Padding keeps the picture's edge pixels from fading into the transparency around it.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    cairo_paint(context);
    cairo_restore(context);
    cairo_surface_destroy(source);
}

} // namespace platform::draw
