// SPDX-License-Identifier: GPL-3.0-or-later
// Root reads and writes every file, so a test of a permission fault runs its
// body in a child process that has become an ordinary user (65534) and reads
// back what the body said.
#pragma once

#include <functional>
#include <string>

struct ChildRun {
    bool couldNotBecomeOrdinaryUser = false;  // root, but refused the change
    bool ranToItsEnd = false;                 // the body returned and its words came back
    int status = 0;                           // as waitpid gives it
    std::string said;                         // what the body returned
};

// Runs `body` in a child process, as an ordinary user when `asOrdinaryUser`
// and the test runs as root; the child ends when the body returns.
ChildRun runInChild(bool asOrdinaryUser, const std::function<std::string()>& body);
