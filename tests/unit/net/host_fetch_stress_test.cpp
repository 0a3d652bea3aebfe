#include "FetchTestSupport.h"
#include "Servers.h"

#include "net/StopRequest.h"
#include "plugin_host/HostFetch.h"
#include "plugin_host/Utf16.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the origin sends for a tag: the tag first, so a body handed to the
// wrong worker shows, then a pattern long enough for many blocks.
std::string BodyFor(const std::string& tag)
{
    return tag + ":" + Pattern(24000 + tag.size() * 97);
}

class HostFetchStressTest : public FetchTest
{
};

struct Outcome
{
    std::string text;
    bool stopAsked = false;   // read after the fetch returned
};

}

// Five workers fetch at once through a proxy, round after round, while stop
// requests land at random moments (before a fetch, while it waits its turn
// for the proxy, mid-body). Every fetch gives its own whole body, or "1" with
// the whole file, or "" when it was asked to stop.
TEST_F(HostFetchStressTest, FiveWorkersThroughProxyWithRandomStops)
{
    ForwardProxy proxy;
    HttpServer origin;
    origin.Http().Get(R"(/page/([A-Za-z0-9]+))", [](const httplib::Request& req, httplib::Response& res) {
        auto body = std::make_shared<std::string>(BodyFor(req.matches[1]));
        // In pieces with short pauses, so stops also land mid-transfer.
        res.set_content_provider(body->size(), "application/octet-stream",
                                 [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     std::size_t n = std::min<std::size_t>(length, 6000);
                                     std::this_thread::sleep_for(std::chrono::microseconds(500));
                                     return sink.write(body->data() + offset, n);
                                 });
    });
    origin.Start();
    m_settings->SetProxy(proxy.Address());

    constexpr int kWorkers = 5;
    constexpr int kRounds = 30;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    int whole = 0, stopped = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::array<std::atomic<bool>, kWorkers> stop{};
        std::array<Outcome, kWorkers> outcome;
        std::array<std::string, kWorkers> tags;
        std::vector<std::thread> workers;
        for (int w = 0; w < kWorkers; ++w) {
            tags[w] = "r" + std::to_string(round) + "w" + std::to_string(w);
            workers.emplace_back([&, w] {
                net::ScopedStopTest stopTest([&stop, w] { return stop[w].load(); });
                std::u16string url = U(origin.Url("/page/" + tags[w]));
                // Odd workers save to a file, even ones read text.
                std::u16string save = w % 2 ? ToUtf16(SavePath(tags[w] + ".jpg")) : std::u16string();
                const char16_t* r = HostFetch(url.c_str(), nullptr, nullptr, 0, nullptr,
                                              save.empty() ? nullptr : save.c_str(), nullptr, 0);
                outcome[w].text = r ? Bytes(r) : "(null)";
                outcome[w].stopAsked = stop[w].load();
            });
        }
        // About half the workers are stopped, each at a random moment within
        // the time the round takes through the proxy.
        std::uniform_int_distribution<int> coin(0, 1), delayMs(0, 60);
        std::vector<std::pair<int, int>> stops;   // (ms, worker)
        for (int w = 0; w < kWorkers; ++w)
            if (coin(random))
                stops.emplace_back(delayMs(random), w);
        std::sort(stops.begin(), stops.end());
        auto start = std::chrono::steady_clock::now();
        for (auto [ms, w] : stops) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
            stop[w] = true;
        }
        for (auto& t : workers)
            t.join();

        for (int w = 0; w < kWorkers; ++w) {
            SCOPED_TRACE("round " + std::to_string(round) + " worker " + std::to_string(w));
            const Outcome& o = outcome[w];
            if (o.text.empty()) {
                EXPECT_TRUE(o.stopAsked) << "empty result without a stop request";
                ++stopped;
            } else if (w % 2) {
                EXPECT_EQ(o.text, "1");
                EXPECT_TRUE(ReadBytes(SavePath(tags[w] + ".jpg")) == BodyFor(tags[w])) << "saved file differs";
                ++whole;
            } else {
                EXPECT_TRUE(o.text == BodyFor(tags[w])) << "body differs, " << o.text.size() << " bytes";
                ++whole;
            }
        }
    }
    // Both ways out were taken, or the run proved little.
    EXPECT_GT(whole, 0);
    EXPECT_GT(stopped, 0);
    EXPECT_EQ(TempFilesLeft(), 0);
}
