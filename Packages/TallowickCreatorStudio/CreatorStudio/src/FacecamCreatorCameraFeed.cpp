/*
 * Adapts a TeskCreatorCameraFeedV1045 to the CreatorCameraFeed interface, forwarding each call and
 * translating its arguments and callbacks.
 */
#include "TallowickCreatorStudio/CreatorStudio/FacecamCreatorCameraFeed.h"

#include <utility>

FacecamCreatorCameraFeed::FacecamCreatorCameraFeed(std::shared_ptr<TeskCreatorCameraFeedV1045> feed)
    : m_feed(std::move(feed))
{
}

void FacecamCreatorCameraFeed::updateSettings(TeskFacecamBackgroundModeV1045 backgroundMode,
                                              bool mirrored)
{
    // The bool becomes the feed's FacecamMirroring value.
    m_feed->updateSettings(backgroundMode,
                           mirrored ? FacecamMirroring::mirrored : FacecamMirroring::unmirrored);
}

void FacecamCreatorCameraFeed::start(StartReport completion)
{
    m_feed->start(std::move(completion));
}

void FacecamCreatorCameraFeed::stop()
{
    m_feed->stop();
}

void FacecamCreatorCameraFeed::setFrameHandler(FrameHandler handler)
{
    m_feed->setOnFrameReady([handler = std::move(handler)](platform::image::RGBA8Image frame) {
        // Each frame is moved into a shared, immutable image, so later holders can share it
        // without copying.
        handler(std::make_shared<const platform::image::RGBA8Image>(std::move(frame)));
    });
}

void FacecamCreatorCameraFeed::setLossReport(StartReport report)
{
    // Loss reports reuse the start report's shape: an ok flag and a message.
    m_feed->setOnCameraLost(std::move(report));
}
