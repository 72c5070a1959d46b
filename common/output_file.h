// The two moments a run touches its output as a whole: when it first has
// something to write, and when it ends.
#pragma once

#include "run_streams.h"

#include <cstdio>

// Empties a regular -o file (output_path not null), once the run has
// something to write or ends well: a run that stops before leaves an existing
// file as it was.  Standard output is never emptied.  On failure says so,
// with the reason, and returns false.
bool empty_output(const char *tool, std::FILE *out, const char *output_path);

// Ends the output, opened (the -o file, output_path) or standard output when
// there is none: a run that has succeeded so far counts only when every byte
// reached the file (flush, error state, and fclose).  Otherwise it names the
// output and the reason, reports SEC_ERROR_IO with the errno of the failed
// write and returns -1.  An opened stream is closed on every path; standard
// output only when the run has succeeded.
int finish_output(const char *tool, stream_ptr opened, const char *output_path, int status);

// After a run that failed with an I/O error: names the stream that failed,
// the input or the output, and the reason.
void report_stream_error(const char *tool, std::FILE *in, const char *input_path, std::FILE *out,
                         const char *output_path);
