/*
 * Runs a Prometheus server for a test and reads back what it scraped. The constructor writes a
 * configuration into a new temporary folder, starts the process and polls its readiness page; the
 * destructor ends the process before it deletes that folder. query() sends an expression through
 * httpGet, parses the answer with JsonReader into a Json tree and takes labels and values from it.
 * waitFor() repeats query() until a predicate accepts the samples, and waitForValue() is waitFor()
 * with a predicate of its own.
 */
#include "support/Prometheus.h"

#include "support/ChildProcess.h"
#include "support/HttpGet.h"
#include "support/netns.h"

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace vireo::test {

namespace {

// Just enough JSON for the query API's answers.
struct Json {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    std::string text; // a string's value, a number's or a literal's text
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;

    // Searches in the order read, so the first of duplicate keys wins; null when the name is
    // missing or this is not an object. The pointer refers into this value and must not outlive
    // it.
    const Json* member(const std::string& name) const
    {
        for (const auto& [key, value] : members)
            if (key == name)
                return &value;
        return nullptr;
    }
};

// A recursive descent parser: p_ is the next unread character, and each step moves it just behind
// what it consumed. Errors are thrown with that position and the start of the text.
class JsonReader {
public:
    explicit JsonReader(const std::string& s) : s_(s) {}

    Json document()
    {
        // Space is skipped after the value, so a final line break is accepted while other text is
        // an error.
        Json v = value();
        space();
        if (p_ != s_.size())
            fail("text after the value");
        return v;
    }

private:
    [[noreturn]] void fail(const std::string& why) const
    {
        throw std::runtime_error("bad JSON (" + why + ") at " + std::to_string(p_) + ": " + s_.substr(0, 300));
    }
    void space()
    {
        while (p_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[p_])))
            ++p_;
    }
    // Skips white space first and consumes the character only when it matches, so callers can use
    // it both to probe for an optional character and to demand one.
    bool take(char c)
    {
        space();
        if (p_ < s_.size() && s_[p_] == c) {
            ++p_;
            return true;
        }
        return false;
    }
    std::string string()
    {
        if (!take('"'))
            fail("a string expected");
        std::string out;
        while (p_ < s_.size() && s_[p_] != '"') {
            char c = s_[p_++];
            if (c == '\\' && p_ < s_.size()) {
                const char e = s_[p_++];
                switch (e) {
                case 'n': c = '\n'; break;
                case 't': c = '\t'; break;
                case 'r': c = '\r'; break;
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                case 'u': {
                    // As UTF-8 (the API escapes control characters and a few others this way).
                    const unsigned code = std::stoul(s_.substr(p_, 4), nullptr, 16);
                    p_ += 4;
                    if (code < 0x80) {
                        c = static_cast<char>(code);
                        break;
                    }
                    if (code < 0x800) {
                        out += static_cast<char>(0xC0 | (code >> 6));
                    } else {
                        out += static_cast<char>(0xE0 | (code >> 12));
                        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                    }
                    c = static_cast<char>(0x80 | (code & 0x3F));
                    break;
                }
                // A quote, a backslash and a slash stand for themselves.
                default: c = e;
                }
            }
            out += c;
        }
        if (!take('"'))
            fail("an unterminated string");
        return out;
    }
    // The first character decides the kind; objects and arrays call this method again for what
    // they contain.
    Json value()
    {
        space();
        Json v;
        if (p_ >= s_.size())
            fail("a value expected");
        const char c = s_[p_];
        if (c == '{') {
            v.kind = Json::Kind::Object;
            ++p_;
            // The empty object is handled apart because the loop below demands at least one
            // member.
            if (take('}'))
                return v;
            do {
                std::string key = string();
                if (!take(':'))
                    fail("':' expected");
                v.members.emplace_back(std::move(key), value());
            } while (take(','));
            if (!take('}'))
                fail("'}' expected");
        } else if (c == '[') {
            v.kind = Json::Kind::Array;
            ++p_;
            if (take(']'))
                return v;
            do
                v.items.push_back(value());
            while (take(','));
            if (!take(']'))
                fail("']' expected");
        } else if (c == '"') {
            v.kind = Json::Kind::String;
            v.text = string();
        } else {
            const std::size_t start = p_;
            // A bare word runs up to a comma, a closing bracket or white space, which is left for
            // the caller to read. Numbers stay text, so nothing is rounded here.
            while (p_ < s_.size() && std::string_view(",]} \t\r\n").find(s_[p_]) == std::string_view::npos)
                ++p_;
            v.text = s_.substr(start, p_ - start);
            v.kind = v.text == "null" ? Json::Kind::Null
                     : v.text == "true" || v.text == "false" ? Json::Kind::Bool
                                                              : Json::Kind::Number;
        }
        return v;
    }

    // A reference, not a copy: the text must outlive the reader, as reply.body does in query().
    const std::string& s_;
    std::size_t p_ = 0;
};

std::string makeTempDir()
{
    // mkdtemp overwrites the six X in place, so the same string then holds the name of the folder
    // it made.
    std::string pattern = (std::filesystem::temp_directory_path() / "vireo-prometheus.XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

std::string duration(int ms)
{
    std::ostringstream out;
    out << ms << "ms";
    return out.str();
}

} // namespace

PrometheusServer::PrometheusServer(PrometheusOptions options) : options_(std::move(options))
{
    // Checked first, so that a refusal leaves neither a folder nor a process behind.
    if (!inPrivateNetwork())
        throw std::runtime_error("PrometheusServer needs a test declared NETNS");
    dir_ = makeTempDir();
    {
        // The stream lives in a block of its own so that it is flushed and closed before the
        // server reads the file.
        std::ofstream config(dir_ + "/prometheus.yml");
        // Prometheus rejects a scrape timeout longer than the interval, so the same value is the
        // longest it accepts.
        config << "global:\n"
               << "  scrape_interval: " << duration(options_.scrapeIntervalMs) << "\n"
               << "  scrape_timeout: " << duration(options_.scrapeIntervalMs) << "\n"
               << "scrape_configs:\n"
               << "  - job_name: vireo\n"
               << "    metrics_path: /metrics\n"
               << "    static_configs:\n"
               << "      - targets: [";
        // Quoted because a target such as [::1]:9464 would otherwise begin a YAML list.
        for (std::size_t i = 0; i < options_.targets.size(); ++i)
            config << (i ? ", " : "") << "'" << options_.targets[i] << "'";
        config << "]\n";
    }
    const std::string listen = (options_.address.find(':') != std::string::npos ? "[" + options_.address + "]"
                                                                                 : options_.address) +
                               ":" + std::to_string(options_.port);
    std::vector<std::string> args = {
        "/usr/bin/prometheus",
        "--config.file=" + dir_ + "/prometheus.yml",
        "--storage.tsdb.path=" + dir_ + "/data",
        "--web.listen-address=" + listen,
        "--log.level=warn",
    };
    pid_ = startProcess(args, dir_ + "/prometheus.log", dir_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        // Asked before each request, so that a server that failed at start is reported at once
        // with its log instead of after the full 60 seconds.
        if (processEnded(pid_))
            throw std::runtime_error("prometheus ended at start:\n" + log());
        // A refused connection comes back as status 0 and simply counts as not ready yet.
        if (httpGet(options_.address, options_.port, "/-/ready", 2000).status == 200)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The destructor does not run for an object whose constructor throws, so the process has to be
    // stopped here or it would outlive the failed test.
    const std::string text = log();
    stop();
    throw std::runtime_error("prometheus did not get ready:\n" + text);
}

PrometheusServer::~PrometheusServer()
{
    stop();
    // The process is ended first because it writes into this folder. The error_code form is used
    // since an exception leaving a destructor would end the program.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void PrometheusServer::stop()
{
    endProcess(pid_);
}

std::string PrometheusServer::log() const
{
    // A log file that cannot be opened gives an empty string.
    std::ifstream in(dir_ + "/prometheus.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<PrometheusServer::Sample> PrometheusServer::query(const std::string& promql) const
{
    const HttpReply reply = httpGet(options_.address, options_.port, "/api/v1/query?query=" + urlEncode(promql), 5000);
    if (reply.status != 200)
        throw std::runtime_error("prometheus query '" + promql + "' failed: " +
                                 (reply.error.empty() ? std::to_string(reply.status) + " " + reply.body : reply.error));
    const Json answer = JsonReader(reply.body).document();
    const Json* status = answer.member("status");
    const Json* data = answer.member("data");
    // A missing part leaves a null pointer, so the single test below covers each incomplete
    // answer.
    const Json* result = data ? data->member("result") : nullptr;
    if (!status || status->text != "success" || !result)
        throw std::runtime_error("prometheus query '" + promql + "' answered: " + reply.body);
    std::vector<Sample> samples;
    for (const Json& series : result->items) {
        Sample sample;
        if (const Json* metric = series.member("metric"))
            for (const auto& [name, value] : metric->members)
                sample.labels[name] = value.text;
        const Json* value = series.member("value");
        // An instant vector holds a time and a text per series: [1700000000.5, "3"] gives 3. Range
        // vectors carry "values" instead and scalars have no members, so both are refused here.
        if (!value || value->items.size() != 2)
            throw std::runtime_error("prometheus query '" + promql + "' gave no instant vector: " + reply.body);
        sample.value = std::strtod(value->items[1].text.c_str(), nullptr);
        samples.push_back(std::move(sample));
    }
    return samples;
}

bool PrometheusServer::waitFor(const std::string& promql, const std::function<bool(const std::vector<Sample>&)>& done,
                               int timeoutMs, const std::function<void(int ms)>& pause) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The query runs at least once, even with a timeout of 0, because the deadline is checked
        // only after a try. An exception from query() ends the wait.
        if (done(query(promql)))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (pause)
            pause(100);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool PrometheusServer::waitForValue(const std::string& promql, double value, int timeoutMs,
                                    const std::function<void(int ms)>& pause) const
{
    // The comparison is exact, and two series fail it even when both have the value. NaN never
    // matches, not even when it is the value asked for.
    return waitFor(
        promql, [value](const std::vector<Sample>& s) { return s.size() == 1 && s[0].value == value; }, timeoutMs, pause);
}

} // namespace vireo::test
