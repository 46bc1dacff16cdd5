#pragma once

// The result of static batching: the flattened chunks and the receipt of the draw-call cut.

#include "TallowickCreatorStudio/ThermalBudget/SceneNode.h"
#include "TallowickCreatorStudio/ThermalBudget/TeskDrawCallAuditReceiptV1300.h"

#include <memory>
#include <vector>

struct StaticChunkBatch {
    std::vector<std::shared_ptr<SceneNode>> chunks;
    TeskDrawCallAuditReceiptV1300 receipt;
};
