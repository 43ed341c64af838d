// Runs a command and prints its peak resident memory in KiB, then this
// launcher's own. A child's peak includes what it inherited before exec,
// so the launcher is kept small and static: its own figure shows the
// floor below which the measurement sees nothing.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char **argv) {
    if (argc < 2)
        return 2;
    struct rusage self {};
    getrusage(RUSAGE_SELF, &self);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    struct rusage child {};
    if (pid < 0 || wait4(pid, &status, 0, &child) != pid)
        return 2;
    std::printf("%ld %ld %d\n", child.ru_maxrss, self.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128);
    return 0;
}
