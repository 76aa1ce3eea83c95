// pty-reader COMMAND [ARGUMENT...]: runs COMMAND on a new pseudo-terminal, as the terminal runs a
// shell (default terminal modes, an 80x25 window), and reads its output 64 KiB at a time into
// one buffer that is thrown away, until the other side closes. The bare reader the whole-window
// figures compare against: the pseudo-terminal's own cost, with nothing done to the bytes.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: pty-reader COMMAND [ARGUMENT...]\n", stderr);
        return 2;
    }
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        std::perror("pty-reader: forkpty");
        return 1;
    }
    if (pid == 0) {
        execvp(argv[1], argv + 1);
        std::perror("pty-reader: exec");
        _exit(127);
    }
    std::vector<char> buffer(65536);
    for (;;) {
        const ssize_t n = read(master, buffer.data(), buffer.size());
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        break;  // end of file, or EIO once the last writer on the other side has gone
    }
    close(master);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
