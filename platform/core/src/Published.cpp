/*
 * Defines ObservableObject's defaulted destructor out of line.
 */
#include "platform/core/Published.h"

namespace platform {

ObservableObject::~ObservableObject() = default;

} // namespace platform
