// Picture sizes without a window: how they read, how the list filters and
// orders hits by them, what a search learns without a request, and the run
// that learns the rest.

#include "searcher/engine/SearchService.h"
#include "searcher/engine/SizeRun.h"
#include "tests/support/FakePlugins.h"
#include "tests/unit/searcher_run/RunRecorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

const auto Exact = PictureSize::Exact;
const auto AtMost = PictureSize::AtMost;

CoverHit Hit(const char* site, const char* name, uint32_t parts, const PictureSize& front)
{
    CoverHit hit(site, name, 0, parts);
    hit.sizes[0] = front;
    return hit;
}

std::vector<wxString> Names(const CoverHitList& hits, const std::vector<size_t>& order)
{
    std::vector<wxString> names;
    for (size_t i : order)
        names.push_back(hits[i].name);
    return names;
}

TEST(HitSizes, TextSaysWhatIsKnown)
{
    EXPECT_EQ(Exact(1000, 800).Text(), wxString::FromUTF8("1000\u00d7800"));
    EXPECT_EQ(AtMost(1200).Text(), wxString::FromUTF8("\u22641200"));
    EXPECT_EQ(PictureSize().Text(), "");
    // One side alone is no size.
    PictureSize half;
    half.width = 500;
    EXPECT_FALSE(half.Known());
    EXPECT_EQ(half.LongSide(), 0u);
    EXPECT_EQ(Exact(300, 900).LongSide(), 900u);
}

TEST(HitSizes, TheListFiltersAndOrdersByTheShownPart)
{
    CoverHitList hits = {
        Hit("beta", "small", 1, Exact(500, 500)),
        Hit("Alpha", "unknown", 1, PictureSize()),
        Hit("gamma", "bound", 1, AtMost(1200)),
        Hit("alpha", "Large", 1, Exact(1000, 800)),
    };
    // A hit without a Front shows its first part.
    CoverHit back("delta", "back only", 0, 2);
    back.sizes[1] = Exact(700, 700);
    hits.push_back(back);

    const struct {
        HitColumn column;
        bool descending;
        uint32_t minSize;
        std::vector<wxString> listed;
    } cases[] = {
        {HitColumn::Size, false, 0, {"small", "back only", "Large", "bound", "unknown"}},
        {HitColumn::Size, true, 0, {"bound", "Large", "back only", "small", "unknown"}},
        // Unknown sizes stay; a bound above the limit stays.
        {HitColumn::Size, false, 600, {"back only", "Large", "bound", "unknown"}},
        {HitColumn::Size, false, 1100, {"bound", "unknown"}},
        {HitColumn::Size, false, 1300, {"unknown"}},
        // Case ignored, equal keys in the search's order.
        {HitColumn::Site, false, 0, {"unknown", "Large", "small", "back only", "bound"}},
        {HitColumn::Site, true, 0, {"bound", "back only", "small", "unknown", "Large"}},
        {HitColumn::Name, false, 0, {"back only", "bound", "Large", "small", "unknown"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Names(hits, ListedHits(hits, c.column, c.descending, c.minSize)), c.listed)
            << static_cast<int>(c.column) << " " << c.descending << " " << c.minSize;

    // With the Back ticked, a hit that has a Back shows it.
    CoverHit both("x", "both", 0, 3);
    both.sizes[0] = Exact(300, 300);
    both.sizes[1] = Exact(900, 900);
    EXPECT_EQ(both.ShownPart(2), 2u);
    EXPECT_EQ(both.ShownPart(4), 1u);   // it has no CD1
    EXPECT_TRUE(ShowsHit(both, 600, 2));
    EXPECT_FALSE(ShowsHit(both, 600, 0));
}

class SizeRunTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetFakeSites();
        for (int i : {0, 1}) {
            Fake(i).hits = 3;   // parts 1, 2, 3
        }
        // Site 0 has the export: hit 0 known at once, hits 1 and 2 by request.
        Fake(0).sizeExport = true;
        Fake(0).knownSizes = {{1000, 1000, 0}, {0, 0, 0}, {0, 0, 1200}};
        Fake(0).fetchedSizes = {{}, {640, 480, 0}, {1100, 900, 0}};
        m_plugins = {FakePlugin(0), FakePlugin(1)};
    }

    CoverHitList Search()
    {
        SearchService service([this] { return m_plugins; });
        std::shared_ptr<SearchRun> run = service.NewSearch("x", SF_CATEGORY_AUDIO, 0);
        EXPECT_NE(run, nullptr);
        CoverHitList hits;
        RunRecorder view;
        run->SetListener(&view);
        EXPECT_TRUE(run->Start(&hits));
        EXPECT_TRUE(view.WaitFinished());
        run->Stop();
        run->SetListener(nullptr);
        service.EndRun(run);
        return hits;
    }

    std::vector<PluginFunctions*> m_plugins;
};

const CoverHit* Find(const CoverHitList& hits, int site, uint32_t index)
{
    for (const CoverHit& hit : hits)
        if (hit.site == wxString::Format("Site%d", site) && hit.index == index)
            return &hit;
    return nullptr;
}

TEST_F(SizeRunTest, TheSearchTellsWhatIsKnownAndTheRunLearnsTheRest)
{
    CoverHitList hits = Search();
    ASSERT_EQ(hits.size(), 6u);
    // Without a request: the exact size and the bound; nothing from the
    // plug-in without the export, which is never asked.
    EXPECT_EQ(Find(hits, 0, 0)->SizeOf(1).Text(), wxString::FromUTF8("1000\u00d71000"));
    EXPECT_EQ(Find(hits, 0, 0)->SizeOf(1).type, "jpg");
    EXPECT_EQ(Find(hits, 0, 2)->SizeOf(1).Text(), wxString::FromUTF8("\u22641200"));
    EXPECT_FALSE(Find(hits, 1, 0)->SizeOf(1).Known());
    EXPECT_EQ(Fake(0).sizeFetchCalls, 0);
    EXPECT_EQ(Fake(1).sizeCalls, 0);

    auto pluginOf = [](const wxString& site) -> PluginFunctions* {
        for (int i : {0, 1})
            if (site == wxString::Format("Site%d", i))
                return FakePlugin(i);
        return nullptr;
    };
    // Hit 1 shows its Back (it has no Front), hit 2 its Front, whose bound
    // is worth making exact; hit 0 is known.
    std::vector<SizeRun::Task> tasks = SizeRun::TasksFor(hits, pluginOf, 0);
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].index, 1u);
    EXPECT_EQ(tasks[0].part, 2u);
    EXPECT_EQ(tasks[1].index, 2u);
    EXPECT_EQ(tasks[1].part, 1u);

    std::mutex lock;
    std::condition_variable changed;
    bool ended = false;
    SizeRun run(
        tasks,
        [&](const SizeRun::Task& task, const PictureSize& size, bool learnt) {
            std::lock_guard<std::mutex> hold(lock);
            hits[task.hit].TakeFetchedSize(task.part, size, learnt);
        },
        [&] {
            std::lock_guard<std::mutex> hold(lock);
            ended = true;
            changed.notify_all();
        });
    ASSERT_TRUE(run.Start());
    {
        std::unique_lock<std::mutex> hold(lock);
        ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(10), [&] { return ended; }));
    }
    run.Stop();
    EXPECT_EQ(Fake(0).sizeFetchCalls, 2);
    EXPECT_EQ(Find(hits, 0, 1)->SizeOf(2).Text(), wxString::FromUTF8("640\u00d7480"));
    EXPECT_EQ(Find(hits, 0, 2)->SizeOf(1).Text(), wxString::FromUTF8("1100\u00d7900"));
    // Asked once: nothing left to ask.
    EXPECT_TRUE(SizeRun::TasksFor(hits, pluginOf, 0).empty());
}

TEST_F(SizeRunTest, StopEndsARequestUnderWay)
{
    CoverHitList hits = Search();
    Fake(0).holdSizeFetch = true;
    auto pluginOf = [](const wxString& site) { return site == "Site0" ? FakePlugin(0) : nullptr; };
    bool ended = false;
    SizeRun run(SizeRun::TasksFor(hits, pluginOf, 0), nullptr, [&] { ended = true; });
    ASSERT_TRUE(run.Start());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Fake(0).entered && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(Fake(0).entered);
    EXPECT_TRUE(run.Running());
    run.Stop();
    // The held request saw the stop (it would wait 10 s otherwise) and the
    // next task was never asked.
    EXPECT_TRUE(Fake(0).sawStop);
    EXPECT_EQ(Fake(0).sizeFetchCalls, 1);
    EXPECT_FALSE(run.Running());
    EXPECT_FALSE(ended);
}

} // namespace
