// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ordinary_user.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

namespace {

// Forks a child to run the body and carries its string back through a pipe, with the exit status
// telling how it went: 0 when the whole string was written, this value when the change of user was
// refused.
constexpr int cannotBecomeOrdinaryUser = 77;

bool becomeOrdinaryUser() {
    if (::geteuid() != 0) return true;
    constexpr uid_t nobody = 65534;
    // The order matters: setting the groups and the group id needs root, which setuid gives up.
    return ::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0;
}

bool writeAll(int fd, const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        // A write to a pipe may take only part of the text, so go on from where it stopped.
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

ChildRun runInChild(bool asOrdinaryUser, const std::function<std::string()>& body) {
    ChildRun run;
    int report[2];
    if (::pipe(report) != 0) return run;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return run;
    }
    if (child == 0) {
        ::close(report[0]);
        if (asOrdinaryUser && !becomeOrdinaryUser()) ::_exit(cannotBecomeOrdinaryUser);
        ::_exit(writeAll(report[1], body()) ? 0 : 1);
    }
    ::close(report[1]);
    // Read to the end before waiting: a child with more to say than the pipe holds would block in
    // write and never exit.
    std::array<char, 4096> buffer{};
    for (ssize_t n; (n = ::read(report[0], buffer.data(), buffer.size())) > 0;)
        run.said.append(buffer.data(), static_cast<std::size_t>(n));
    ::close(report[0]);
    ::waitpid(child, &run.status, 0);
    const bool exited = WIFEXITED(run.status);
    run.couldNotBecomeOrdinaryUser = exited && WEXITSTATUS(run.status) == cannotBecomeOrdinaryUser;
    run.ranToItsEnd = exited && WEXITSTATUS(run.status) == 0;
    return run;
}
