#include "filelib/standard_streams.h"

#include "filelib/core/report.h"
#include "filelib/platform/platform.h"

void prepare_standard_streams() {
    // Without them a game file would be opened on a stream that was closed:
    // going on is worse than stopping.
    if (const maybe_failure failed = settle_standard_streams()) {
        report_failure(null_device, could_not_open, *failed);
    }
}
