// Built into the test programs of the ThreadSanitizer build only, so that the detector sees
// how their processes start.
//
// QProcess starts a child with clone(CLONE_VM | CLONE_VFORK): the child runs in this process's
// memory, on the calling thread's thread-local state, until it calls exec. ThreadSanitizer does
// not know that call, and the child's own calls through its interceptors (dup2, chdir, execve)
// then change the parent thread's race detection state: afterwards the detector no longer sees
// the ordering that atomics give, and reports races in code that has none (an audio source
// published through an atomic pointer is "racing" with its own construction). Every test that
// starts a server script or ruvo-cli with QProcess would be affected.
//
// So such a clone becomes a fork, which ThreadSanitizer handles: the child runs the same start
// function in a copy of the memory, and the parent gets the pid (and a pidfd when asked) as
// the clone would have given them. Other clones (threads) go to the C library unchanged.

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef CLONE_PIDFD
#define CLONE_PIDFD 0x00001000
#endif

namespace {

using CloneFunction = int (*)(int (*)(void *), void *, int, void *, ...);

bool startsAProcessInOurMemory(int flags) {
    constexpr int kSharedMemoryUntilExec = CLONE_VM | CLONE_VFORK;
    return (flags & kSharedMemoryUntilExec) == kSharedMemoryUntilExec && !(flags & CLONE_THREAD);
}

/// Waits until the child has called exec or ended, as vfork's parent does: its end of
/// `started` closes then (the write end is close-on-exec).
void awaitExecOrEnd(int startedRead) {
    char byte;
    while (read(startedRead, &byte, 1) < 0 && errno == EINTR) {
    }
    close(startedRead);
}

int forkInstead(int (*start)(void *), int flags, void *argument, int *parentTid) {
    int started[2];
    if (pipe2(started, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(started[0]);
        _exit(start(argument));
    }
    close(started[1]);
    if (pid < 0) {
        close(started[0]);
        return -1;
    }
    awaitExecOrEnd(started[0]);
    if (flags & CLONE_PIDFD) {
        const long pidfd = syscall(SYS_pidfd_open, pid, 0);
        if (pidfd < 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return -1;
        }
        *parentTid = static_cast<int>(pidfd);
    }
    return pid;
}

} // namespace

extern "C" int clone(int (*start)(void *), void *stack, int flags, void *argument, ...) {
    va_list rest;
    va_start(rest, argument);
    auto *parentTid = va_arg(rest, int *);
    void *tls = va_arg(rest, void *);
    auto *childTid = va_arg(rest, int *);
    va_end(rest);
    if (startsAProcessInOurMemory(flags))
        return forkInstead(start, flags, argument, parentTid);
    static const auto next = reinterpret_cast<CloneFunction>(dlsym(RTLD_NEXT, "clone"));
    return next(start, stack, flags, argument, parentTid, tls, childTid);
}
