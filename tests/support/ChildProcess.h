#pragma once

// Server processes that tests start (Prometheus, rsyslog): started with their output in a log
// file, ended with SIGTERM and, when they do not end, SIGKILL.

#include <string>
#include <vector>

namespace vireo::test {

// Starts args[0] (a full path) with the arguments, standard output and error to `logPath`, in the
// folder `workDir` when one is given. Returns its process id; throws std::runtime_error when it
// cannot fork.
int startProcess(const std::vector<std::string>& args, const std::string& logPath, const std::string& workDir = {});

// Whether the process has ended (it is reaped then, and `pid` set to -1).
bool processEnded(int& pid);

// Sends SIGTERM, waits up to `graceMs` for the end, then kills it; sets `pid` to -1. Nothing for -1.
void endProcess(int& pid, int graceMs = 10000);

} // namespace vireo::test
