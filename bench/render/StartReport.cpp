/*
 * Sends the bench one byte on descriptor 3 at most once a process, and skips it when that
 * descriptor is not open.
 */
#include "StartReport.h"

#include <fcntl.h>
#include <unistd.h>

namespace StartReport {

void firstFramePresented()
{
    static bool reported = false;
    if (reported || ::fcntl(descriptor, F_GETFD) == -1) {
        return;
    }
    reported = true;
    const char presented = 1;
    static_cast<void>(::write(descriptor, &presented, 1));
}

} // namespace StartReport
