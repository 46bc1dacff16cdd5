#pragma once

// The facecam's camera feed as the studio controller's camera: the same start, stop and
// settings, each frame handed on as a shared image.

#include "TallowickCreatorStudio/CreatorStudio/CreatorStudioServices.h"
#include "TallowickCreatorStudio/Facecam/TeskCreatorCameraFeedV1045.h"

#include <memory>

class FacecamCreatorCameraFeed final : public CreatorCameraFeed {
public:
    explicit FacecamCreatorCameraFeed(std::shared_ptr<TeskCreatorCameraFeedV1045> feed);

    void updateSettings(TeskFacecamBackgroundModeV1045 backgroundMode, bool mirrored) override;
    void start(StartReport completion) override;
    void stop() override;
    void setFrameHandler(FrameHandler handler) override;
    void setLossReport(StartReport report) override;

private:
    const std::shared_ptr<TeskCreatorCameraFeedV1045> m_feed;
};
