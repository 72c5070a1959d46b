// medians RUNS COMMAND...: runs COMMAND RUNS times, after one warm-up run,
// with standard output on /dev/null, and prints the median wall time and
// the median CPU time (user + system, of the command alone) in seconds.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

static double seconds(const timeval &t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

static double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One run: false if the command could not run or failed.
static bool run_once(char **command, double &wall, double &cpu)
{
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, STDOUT_FILENO);
        execvp(command[0], command);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return false;
    clock_gettime(CLOCK_MONOTONIC, &end);
    wall = static_cast<double>(end.tv_sec - start.tv_sec) +
           static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
    cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: medians RUNS COMMAND...\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    std::vector<double> walls, cpus;
    for (int i = 0; i <= runs; ++i) {
        double wall = 0, cpu = 0;
        if (!run_once(argv + 2, wall, cpu)) {
            std::fprintf(stderr, "medians: %s failed\n", argv[2]);
            return 1;
        }
        if (i > 0) { // the first run warms the caches
            walls.push_back(wall);
            cpus.push_back(cpu);
        }
    }
    std::printf("%.6f %.6f\n", median(walls), median(cpus));
    return 0;
}
