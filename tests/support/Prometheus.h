#pragma once

// Debian's Prometheus server, started by a test inside its private network namespace to scrape a
// target there, and asked through its HTTP API (/api/v1/query) what it scraped.

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vireo::test {

struct PrometheusOptions {
    std::vector<std::string> targets;   // "127.0.0.1:9464": scraped at /metrics, job "vireo"
    std::string address = "127.0.0.1"; // where its own API listens
    int port = 9090;
    int scrapeIntervalMs = 1000;
};

class PrometheusServer {
public:
    // Starts the server with a configuration and storage in a temporary folder of its own and
    // waits until its API is ready; throws std::runtime_error with its log when it is not.
    explicit PrometheusServer(PrometheusOptions options);
    // Stops it and waits for it to end.
    ~PrometheusServer();
    PrometheusServer(const PrometheusServer&) = delete;
    PrometheusServer& operator=(const PrometheusServer&) = delete;

    struct Sample {
        std::map<std::string, std::string> labels; // "__name__" included
        double value = 0;
    };
    // An instant query's samples; throws std::runtime_error when the server does not answer it.
    std::vector<Sample> query(const std::string& promql) const;

    // Asks the query again until `done` accepts its samples or the time runs out; false then.
    // Between tries `pause(ms)` runs (default: a sleep); a test whose target is served by its own
    // event loop passes a pause that runs the loop.
    bool waitFor(const std::string& promql, const std::function<bool(const std::vector<Sample>&)>& done,
                 int timeoutMs = 30000, const std::function<void(int ms)>& pause = {}) const;
    // The value of a query that gives one sample, waited for as waitFor does; false when it never
    // gives exactly one sample of that value.
    bool waitForValue(const std::string& promql, double value, int timeoutMs = 30000,
                      const std::function<void(int ms)>& pause = {}) const;

    std::string log() const;
    const std::string& dir() const { return dir_; }

private:
    void stop();

    PrometheusOptions options_;
    std::string dir_;
    int pid_ = -1;
};

} // namespace vireo::test
