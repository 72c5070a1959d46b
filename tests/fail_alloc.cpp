// Preloaded into a program under test: its Nth allocation (malloc or calloc,
// counted together from the start) fails with ENOMEM, as when memory runs
// out.  FAIL_ALLOCATION=N chooses it; with 0 none fails, and the number made
// is written at exit to the descriptor ALLOCATION_COUNT_FD names.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

extern "C" void *__libc_malloc(std::size_t size);
extern "C" void *__libc_calloc(std::size_t count, std::size_t size);

namespace
{
long made = 0;

long environment_number(const char *name)
{
    const char *value = std::getenv(name); // getenv allocates nothing
    return value ? std::atol(value) : -1;
}

bool this_one_fails()
{
    static const long failing = environment_number("FAIL_ALLOCATION");
    if (++made != failing)
        return false;
    errno = ENOMEM;
    return true;
}

__attribute__((destructor)) void report_count()
{
    const long fd = environment_number("ALLOCATION_COUNT_FD");
    if (environment_number("FAIL_ALLOCATION") != 0 || fd < 0)
        return;
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%ld", made);
    if (write(static_cast<int>(fd), text, static_cast<std::size_t>(length)) < 0) {
        // The test sees no count and says so.
    }
}
} // namespace

extern "C" void *malloc(std::size_t size)
{
    return this_one_fails() ? nullptr : __libc_malloc(size);
}

extern "C" void *calloc(std::size_t count, std::size_t size)
{
    return this_one_fails() ? nullptr : __libc_calloc(count, size);
}
