#pragma once

// The reference-counted box behind one C handle of the zombie arena.

#include "TallowickSimCore/SimSootmireArenaKernel.h"

#include <atomic>
#include <cstdint>

class TWSootmireSimBox {
public:
    SimSootmireArenaKernel kernel;

    // A box holding a kernel in its initial state, owning one reference.
    static TWSootmireSimBox* create() { return new TWSootmireSimBox(); }

    void retain() { m_referenceCount.fetch_add(1, std::memory_order_relaxed); }
    void release()
    {
        if (m_referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
        }
    }

private:
    TWSootmireSimBox() = default;
    ~TWSootmireSimBox() = default;

    std::atomic<std::int64_t> m_referenceCount{1};
};

// The extra reference that a call holds on its box for its own duration.
class TWSootmireSimBoxReference {
public:
    explicit TWSootmireSimBoxReference(TWSootmireSimBox& box)
        : m_box(box)
    {
        m_box.retain();
    }
    ~TWSootmireSimBoxReference() { m_box.release(); }

    TWSootmireSimBoxReference(const TWSootmireSimBoxReference&) = delete;
    TWSootmireSimBoxReference& operator=(const TWSootmireSimBoxReference&) = delete;

    SimSootmireArenaKernel& kernel() { return m_box.kernel; }

private:
    TWSootmireSimBox& m_box;
};
