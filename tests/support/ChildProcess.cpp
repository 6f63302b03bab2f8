/*
 * Runs a program by fork and exec with its output in a log file, and polls or stops it through the
 * caller's pid, set to -1 once the child is reaped.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace vireo::test {

int startProcess(const std::vector<std::string>& args, const std::string& logPath, const std::string& workDir)
{
    // argv points into these strings, so they must stay unchanged until execv.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null >= 0)
            ::dup2(null, 0);
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        // The child leaves with _exit, so the parent's exit handlers do not run twice: 126 means
        // chdir failed, 127 exec.
        if (!workDir.empty() && ::chdir(workDir.c_str()) != 0)
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

bool processEnded(int& pid)
{
    if (pid <= 0)
        return true;
    if (::waitpid(pid, nullptr, WNOHANG) != pid)
        return false;
    pid = -1;
    return true;
}

void endProcess(int& pid, int graceMs)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    // Looks every 10 ms until graceMs is used up; then SIGKILL follows.
    for (int waited = 0; waited < graceMs; waited += 10) {
        if (processEnded(pid))
            return;
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

} // namespace vireo::test
