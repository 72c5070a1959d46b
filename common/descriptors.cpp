#include "descriptors.h"

#include "sink.h"
#include "texts.h"

#include <fcntl.h>
#include <unistd.h>

// Moves fd above the standard descriptors, closing it where it was.
static int above_standard(int fd)
{
    if (fd > STDERR_FILENO)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

bool hold_standard_descriptors(const char *tool)
{
    bool closed[3];
    for (int fd = 0; fd < 3; ++fd)
        closed[fd] = fcntl(fd, F_GETFD) == -1; // only ever EBADF
    // Standard input gets the write end, the others the read end.
    const bool need_write_end = closed[STDIN_FILENO];
    const bool need_read_end = closed[STDOUT_FILENO] || closed[STDERR_FILENO];
    if (!need_write_end && !need_read_end)
        return true;
    // pipe takes the lowest free numbers, which are the very ones to fill:
    // an end that is used first moves out of the way; one that is not goes,
    // so that a run short of descriptors needs only those it fills.
    int ends[2];
    if (pipe(ends) != 0) {
        set_io_error();
        report_lossage(tool);
        return false;
    }
    if (!need_read_end)
        close(ends[0]);
    if (!need_write_end)
        close(ends[1]);
    const int read_end = need_read_end ? above_standard(ends[0]) : -1;
    const int write_end = need_write_end ? above_standard(ends[1]) : -1;
    bool held = (!need_read_end || read_end >= 0) && (!need_write_end || write_end >= 0);
    // A write end refuses reads and a read end refuses writes, both with
    // EBADF, just as a closed descriptor does.
    for (int fd = 0; held && fd < 3; ++fd)
        if (closed[fd])
            held = dup2(fd == STDIN_FILENO ? write_end : read_end, fd) == fd;
    if (!held) {
        set_io_error();
        report_lossage(tool);
    }
    if (read_end >= 0)
        close(read_end);
    if (write_end >= 0)
        close(write_end);
    return held;
}
