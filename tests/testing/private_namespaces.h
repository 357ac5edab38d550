// A machine of the test's own, for what the host must not see changed: a test runs again in a
// child process with its own mount and network namespaces. There /etc/resolv.conf names a name
// server on loopback that takes every query and never answers (the resolver asks it again and
// again, for minutes), directories can be hidden, and nothing can leave the machine: the child's
// network holds only its loopback. Nothing outside the child changes. Needs root.
#pragma once

#include <chrono>
#include <string>

namespace testing_support {

// True in the child process. Processes it starts share its namespaces.
bool InPrivateNamespaces();

// Runs the current test again in the child process and reports here whether it passed there,
// with its output when not. Skips the test when the namespaces cannot be made; fails it, and
// kills the child, when the child is still running after |bound|.
void RerunInPrivateNamespaces(std::chrono::seconds bound);

// In the child process: waits until the silent name server has received a query for |host|
// (the lookup is under way). False when none came within |bound| or outside the child.
bool AwaitNameQuery(const std::string& host, std::chrono::seconds bound);

// In the child process: puts an empty directory over |dir| when it exists. False when that
// fails, and outside the child.
bool HideDirectory(const std::string& dir);

}  // namespace testing_support
