/*
 * Handles the output as a whole at the start and at the end of a run, and names the failing stream
 * after an I/O error. Each message goes through say with strerror's reason, and finish_output adds
 * the lossage line with SEC_ERROR_IO.
 */
#include "output_file.h"

#include "sink.h"
#include "texts.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

bool empty_output(const char *tool, std::FILE *out, const char *output_path)
{
    struct stat out_info = {};
    // A pipe or terminal is left as it is; when fstat fails, the zeroed stat is not regular, so
    // the next test fails and strerror shows fstat's errno.
    if (!output_path || (fstat(fileno(out), &out_info) == 0 && !S_ISREG(out_info.st_mode)))
        return true;
    if (S_ISREG(out_info.st_mode) && ftruncate(fileno(out), 0) == 0)
        return true;
    say(tool, texts::unable_to_empty.format, output_path, std::strerror(errno));
    return false;
}

int finish_output(const char *tool, stream_ptr opened, const char *output_path, int status)
{
    if (status != 0)
        return status;
    // Some file systems (NFS, FUSE) report a failed write only at close.
    std::FILE *out = opened ? opened.release() : stdout;
    bool written = std::fflush(out) == 0 && !std::ferror(out);
    // Saved before fclose can overwrite errno, so the reason shown is that of the first failure.
    int write_errno = errno;
    if (std::fclose(out) != 0 && written) {
        written = false;
        write_errno = errno;
    }
    if (written)
        return 0;
    say(tool, texts::write_error.format, stream_name(output_path, "standard output").text,
        std::strerror(write_errno));
    errno = write_errno;
    set_io_error();
    report_lossage(tool);
    return -1;
}

void report_stream_error(const char *tool, std::FILE *in, const char *input_path, std::FILE *out,
                         const char *output_path)
{
    // Saved first because say may change errno; it is restored so that the lossage line that
    // follows shows the same reason.
    const int saved_errno = errno;
    if (std::ferror(in))
        say(tool, texts::read_error.format, stream_name(input_path, "standard input").text,
            std::strerror(saved_errno));
    else if (std::ferror(out))
        say(tool, texts::write_error.format, stream_name(output_path, "standard output").text,
            std::strerror(saved_errno));
    errno = saved_errno;
}
