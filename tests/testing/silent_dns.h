// Name lookups that never get an answer, for the tests of the limits that must hold around them.
// A test runs again in a child process with its own mount and network namespaces, where
// /etc/resolv.conf names a name server on loopback that takes every query and never answers (and
// asks it again and again, for minutes). Nothing outside the child changes, and nothing can leave
// the machine: the child's network holds only its loopback. Making the namespaces needs root.
#pragma once

#include <chrono>
#include <string>

namespace testing_support {

// True in the child process, where names that /etc/hosts does not hold are looked up at the
// silent name server. Processes it starts are in the same namespaces.
bool InSilentNameServer();

// In the child process: waits until the silent name server has received a query for |host|
// (the lookup is under way). False when none came within |bound| or outside the child.
bool AwaitNameQuery(const std::string& host, std::chrono::seconds bound);

// Runs the current test again in the child process and reports here whether it passed there,
// with its output when not. Skips the test when the namespaces cannot be made; fails it, and
// kills the child, when the child is still running after |bound|.
void RerunInSilentNameServer(std::chrono::seconds bound);

}  // namespace testing_support
