#include "session/spawn_on_pty.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace plumvane {

namespace {

constexpr char forcedTerm[] = "TERM=xterm-256color";
constexpr char forcedColorTerm[] = "COLORTERM=truecolor";

// Descriptors the fallback closes at most when close_range is missing (kernels before 5.9): a
// limit of millions would make every spawn slow, and a toolkit never opens that many.
constexpr unsigned fallbackDescriptorLimit = 1u << 16;

bool isForcedName(const char* entry) {
    return std::strncmp(entry, "TERM=", 5) == 0 || std::strncmp(entry, "COLORTERM=", 10) == 0;
}

// Everything the child needs between fork and exec, prepared in the parent so that the child
// allocates nothing and calls only async-signal-safe functions.
struct ChildPlan {
    const char* path;
    char* argv[2];
    char** envp;
    const char* home;  // the directory to enter, or nullptr to stay where the parent is
    unsigned descriptorLimit;
};

// Signal dispositions set to "ignore" and the blocked mask survive execve: a shell started with
// SIGPIPE ignored or SIGCHLD blocked breaks the pipelines and job control it runs. Every signal
// goes back to its default, then all are unblocked (in that order, so nothing pending is
// delivered to a handler of ours). The kernel calls are made directly: the C library refuses to
// touch the two real-time signals it reserves for itself, and a parent that inherited those as
// ignored or blocked would otherwise pass them on to the shell.
void restoreDefaultSignals() {
    // The kernel's own sigaction record (x86-64 and arm64 layout): handler, flags, restorer, mask.
    struct KernelSigaction {
        void (*handler)(int);
        unsigned long flags;
        void (*restorer)();
        unsigned long mask;
    };
    constexpr int kernelSignals = 64;
    const KernelSigaction defaultAction{SIG_DFL, 0, nullptr, 0};
    for (int signal = 1; signal <= kernelSignals; ++signal) {
        // Fails harmlessly for KILL and STOP, whose disposition cannot change.
        (void)syscall(SYS_rt_sigaction, signal, &defaultAction, nullptr, sizeof(unsigned long));
    }
    const unsigned long emptyMask = 0;
    (void)syscall(SYS_rt_sigprocmask, SIG_SETMASK, &emptyMask, nullptr, sizeof(unsigned long));
}

// The toolkit opens descriptors the program does not control, and other terminals' controller
// descriptors must never reach this shell: a leaked one would keep that terminal from ever
// hanging up. Only the pseudo-terminal on 0, 1 and 2 stays.
void closeInheritedDescriptors(const ChildPlan& plan) {
    if (close_range(3, ~0u, 0) == 0) return;
    for (unsigned fd = 3; fd < plan.descriptorLimit; ++fd) (void)close(static_cast<int>(fd));
}

[[noreturn]] void becomeShell(const ChildPlan& plan) {
    restoreDefaultSignals();
    closeInheritedDescriptors(plan);
    if (plan.home != nullptr) (void)chdir(plan.home);
    execve(plan.path, plan.argv, plan.envp);
    _exit(127);
}

unsigned descriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur > fallbackDescriptorLimit) {
        return fallbackDescriptorLimit;
    }
    return static_cast<unsigned>(limit.rlim_cur);
}

// A controller descriptor that cannot be configured must not leave a child behind.
int abandonChild(int pid, int master) {
    const int saved = errno;
    (void)kill(pid, SIGKILL);
    (void)close(master);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    errno = saved;
    return -1;
}

}  // namespace

char** childEnvironment(char* const* parent) {
    std::size_t count = 0;
    while (parent != nullptr && parent[count] != nullptr) ++count;
    auto* envp = static_cast<char**>(std::malloc((count + 3) * sizeof(char*)));
    if (envp == nullptr) return nullptr;
    std::size_t used = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!isForcedName(parent[i])) envp[used++] = parent[i];
    }
    envp[used++] = const_cast<char*>(forcedTerm);
    envp[used++] = const_cast<char*>(forcedColorTerm);
    envp[used] = nullptr;
    return envp;
}

int spawnOnPty(
    const char* path, const char* argv0, int& master, std::uint16_t columns, std::uint16_t rows) {
    ChildPlan plan{};
    plan.envp = childEnvironment(environ);
    if (plan.envp == nullptr) return -1;
    plan.path = path;
    plan.argv[0] = const_cast<char*>(argv0);
    plan.argv[1] = nullptr;
    const char* home = std::getenv("HOME");
    plan.home = (home != nullptr && home[0] == '/') ? home : nullptr;
    plan.descriptorLimit = descriptorLimit();

    winsize size{};
    size.ws_row = rows;
    size.ws_col = columns;
    const int pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) becomeShell(plan);

    const int saved = errno;
    std::free(plan.envp);
    errno = saved;
    if (pid < 1) return pid;

    if (fcntl(master, F_SETFD, FD_CLOEXEC) != 0) return abandonChild(pid, master);
    // Exactly O_NONBLOCK: a fresh controller descriptor has no other status flag worth keeping.
    if (fcntl(master, F_SETFL, O_NONBLOCK) != 0) return abandonChild(pid, master);
    return pid;
}

}  // namespace plumvane
