#include "filelib/standard_streams.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "filelib/filelib.h"
#endif

#ifdef _WIN32

void prepare_standard_streams() {}

#else

namespace {

constexpr const char* null_device = "/dev/null";

bool is_closed(int descriptor) { return ::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF; }

}  // namespace

void prepare_standard_streams() {
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (!is_closed(descriptor)) {
            continue;
        }
        // The lowest free descriptor is the one that is closed: those below
        // it are open by now.
        const int opened = ::open(null_device, descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != descriptor) {
            // Without it a game file would be opened on the stream: going
            // on is worse than stopping.
            file_record device;
            device.name = null_device;
            file_error(device, "Could not open file");
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    // Likewise a write past a file-size limit (ulimit -f): a failed write,
    // reported, and an in-place save's old bytes put back.
    std::signal(SIGXFSZ, SIG_IGN);
}

#endif
