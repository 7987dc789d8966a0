// The processor time of one whole run of a program, for the front-end
// benches, the feature-extraction bench and the firmware-packer bench:
// starts the program with posix_spawn (no copy of the caller's memory is
// made, so nothing the caller does is charged to the run), its output sent
// to /dev/null or, with -o, into FILE (created or emptied by the child, so
// that emptying it is charged to the run as well), waits for it and prints
// the milliseconds of user and system time the kernel charged to it, from
// its start to its exit.
// Both sides of a bench are timed by the same call. Fails when the program
// cannot start or does not exit with 0.
//
//   proctime [-o FILE] PROGRAM [ARG]...

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>

extern char** environ;

int main(int argc, char** argv)
{
    const char* szOut = "/dev/null";
    int nFirst = 1;
    if (argc >= 3 && std::strcmp(argv[1], "-o") == 0) {
        szOut = argv[2];
        nFirst = 3;
    }
    if (argc <= nFirst) {
        std::fprintf(stderr, "usage: proctime [-o FILE] PROGRAM [ARG]...\n");
        return 2;
    }
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0 ||
        posix_spawn_file_actions_addopen(&actions, 1, szOut, O_WRONLY | O_CREAT | O_TRUNC, 0644) != 0 ||
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) != 0) {
        std::fprintf(stderr, "proctime: cannot prepare the run\n");
        return 1;
    }
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[nFirst], &actions, nullptr, argv + nFirst, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::fprintf(stderr, "proctime: cannot start %s\n", argv[nFirst]);
        return 1;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        std::fprintf(stderr, "proctime: lost %s\n", argv[nFirst]);
        return 1;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "proctime: %s failed\n", argv[nFirst]);
        return 1;
    }
    const double ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                      (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    std::printf("%.3f\n", ms);
    return 0;
}
