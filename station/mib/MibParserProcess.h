#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <atomic>
#include <sys/types.h>
#include <vector>

// Parses MIB module files with libsmi in a helper process of the station's own (forked, not
// executed). libsmi crashes on some malformed modules and keeps global state that a failed
// parse leaves damaged; in a process of its own neither can reach the station. The helper is
// kept for the next parse and starts libsmi afresh for each; one that crashed or hung is
// replaced by a fresh one. Helpers come from a small spawner process that the station forks
// while it starts.
struct ParsedModules {
    // The helper's answer, which holds the chunks.
    QByteArray answer;
    struct Span {
        qsizetype offset = 0;
        qsizetype size = 0;
    };
    // The definitions each file added, in the serialised form: every file when none failed,
    // else the files before the failed one (fewer when the helper died while parsing).
    std::vector<Span> chunks;
    QByteArrayView chunk(size_t i) const { return QByteArrayView(answer).sliced(chunks[i].offset, chunks[i].size); }
    // The first file that could not be used (-1: none) and why.
    int failedAt = -1;
    QString reason;
};

class MibParserProcess {
public:
    // Lets the processes go without waiting for them: each ends when its socket closes, and
    // with this process at the latest.
    ~MibParserProcess();

    // Parses the files in order (imports looked up in importFolders) and stops at the first
    // file it cannot use. Waits at most timeoutMs for the whole list.
    ParsedModules parse(const QStringList& files, const QStringList& importFolders, int timeoutMs = 60000);
    // Starts the spawner, which makes the helpers, unless it runs; done once while the program
    // starts, and by a parse after stop.
    void prepare();
    // Ends the helper and the spawner (a later parse starts new ones).
    void stop();

    // The one helper of the station. GUI thread only, like the MIB component.
    static MibParserProcess& instance();

private:
    bool start(QString& error);
    void stopSpawner();
    // Ends the helper (killed first when asked) and gives its wait status.
    int endChild(bool kill);

    pid_t pid_ = -1;
    int socket_ = -1;
    // The process that forks the helpers (see MibParserProcess.cpp) and the socket to it.
    pid_t spawnerPid_ = -1;
    int spawnerSocket_ = -1;
    // A page shared with the helpers: the index of the file the helper is parsing, so a file
    // that kills or hangs the helper is known without the helper reporting each step.
    std::atomic<int>* progress_ = nullptr;
};
