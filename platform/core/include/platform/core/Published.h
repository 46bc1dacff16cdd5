#pragma once

// Observable objects and their published properties. Every assignment to a Published value
// announces itself, also when the new value equals the old one: first the owner's
// objectWillChange, then the value's own subscribers with the new value. Both run before the
// value is stored, so get() still gives the old value inside them.

#include "platform/core/Signal.h"

#include <functional>
#include <utility>

namespace platform {

class ObservableObject {
public:
    ObservableObject() = default;
    ObservableObject(const ObservableObject&) = delete;
    ObservableObject& operator=(const ObservableObject&) = delete;
    virtual ~ObservableObject();

    Signal<> objectWillChange;
};

template <class T> class Published {
public:
    Published(ObservableObject& owner, T initial)
        : m_owner(&owner)
        , m_value(std::move(initial))
    {
    }
    Published(T initial)
        : m_value(std::move(initial))
    {
    }
    Published(const Published&) = delete;

    const T& get() const { return m_value; }
    operator const T&() const { return m_value; }
    const T* operator->() const { return &m_value; }

    Published& operator=(T value)
    {
        if (m_owner) {
            m_owner->objectWillChange.emit();
        }
        m_didSet.emit(value);
        m_value = std::move(value);
        return *this;
    }
    Published& operator=(const Published&) = delete;

    Subscription subscribe(std::function<void(const T&)> subscriber)
    {
        return m_didSet.connect(std::move(subscriber));
    }

private:
    ObservableObject* m_owner = nullptr;
    T m_value;
    Signal<const T&> m_didSet;
};

} // namespace platform
