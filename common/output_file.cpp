#include "output_file.h"

#include "sink.h"
#include "texts.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

bool empty_output(const char *tool, std::FILE *out, const char *output_path)
{
    struct stat out_info = {};
    if (!output_path || (fstat(fileno(out), &out_info) == 0 && !S_ISREG(out_info.st_mode)))
        return true;
    if (S_ISREG(out_info.st_mode) && ftruncate(fileno(out), 0) == 0)
        return true;
    report_unopened(tool, output_path, "writing");
    return false;
}

int finish_output(const char *tool, stream_ptr opened, int status)
{
    if (status != 0)
        return status;
    // Some file systems (NFS, FUSE) report a failed write only at close.
    std::FILE *out = opened ? opened.release() : stdout;
    bool written = std::fflush(out) == 0 && !std::ferror(out);
    int write_errno = errno;
    if (std::fclose(out) != 0 && written) {
        written = false;
        write_errno = errno;
    }
    if (written)
        return 0;
    errno = write_errno;
    set_io_error();
    report_lossage(tool);
    return -1;
}
