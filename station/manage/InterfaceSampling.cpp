#include "manage/InterfaceSampling.h"

#include "core/Settings.h"
#include "core/TextBytes.h"
#include "manage/InterfaceSampler.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>

namespace {

// A socket of its own per graph: a graph of a silent device never holds up another graph or the
// manage window's requests on the shared client.
class CommunityReader : public ObjectReader {
public:
    CommunityReader(std::string address, std::string community, std::int32_t version)
        : address_(std::move(address)), community_(std::move(community)), version_(version)
    {
    }
    GetObjectsResult get(const std::vector<std::string>& oids) override
    {
        return SnmpOperations::getObjects(client_, address_, community_, oids, version_);
    }

private:
    TIdSNMP client_;
    std::string address_;
    std::string community_;
    std::int32_t version_;
};

} // namespace

std::unique_ptr<ObjectReader> objectReaderFor(const GraphedInterface& target)
{
    return std::make_unique<CommunityReader>(toBytes(target.address), toBytes(target.community), target.version);
}

JobRef startInterfaceSampling(Jobs& jobs, const Stamp& stamp, const GraphedInterface& target,
                              std::function<void(const GraphSample&)> deliver)
{
    auto work = [target, deliver = std::move(deliver)](Job& job) {
        using Clock = std::chrono::steady_clock;
        const std::unique_ptr<ObjectReader> reader = objectReaderFor(target);
        InterfaceSampler sampler(toBytes(target.index), target.version);
        RateTracker rates;
        Clock::time_point next = Clock::now();
        while (!job.cancelled()) {
            // Each object the agent lacks and the graph can do without costs one more Get, once.
            InterfaceSampler::Outcome outcome;
            for (int attempt = 0; attempt < 3; ++attempt) {
                outcome = sampler.take(reader->get(sampler.objects()));
                if (!outcome.askAgain)
                    break;
            }
            if (job.cancelled())
                break;
            GraphSample sample;
            sample.point.atMs = QDateTime::currentMSecsSinceEpoch();
            const RateResult rate = rates.add(outcome.reading);
            sample.point.step = rate.step;
            sample.point.values = rate.values;
            sample.point.seconds = rate.seconds;
            sample.wideOctets = outcome.reading ? outcome.reading->wideOctets : sampler.wideOctets();
            sample.speed = outcome.speed;
            sample.intervalSeconds = std::max(1, graphInterval.load());
            sample.problem = QString::fromStdString(outcome.problem);
            job.post([deliver, sample] { deliver(sample); });
            // A steady rhythm; a Get that took longer than the interval is followed at once.
            next = std::max(next + std::chrono::seconds(sample.intervalSeconds), Clock::now());
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
            if (!job.token().sleepFor(static_cast<int>(wait)))
                break;
        }
    };
    return jobs.start(std::move(work), {}, stamp);
}
