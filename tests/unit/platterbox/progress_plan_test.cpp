#include "plugins/platterbox/ProgressPlan.h"

#include <gtest/gtest.h>

using namespace platterbox;

namespace {

struct Step {
    uint32_t done, total;
    double value, max;
};

void Expect(const ProgressPlan& plan, const std::vector<Step>& steps)
{
    for (const Step& s : steps) {
        ProgressValue v;
        ASSERT_TRUE(plan.Report(s.done, s.total, &v)) << s.done << "/" << s.total;
        EXPECT_EQ(v.done, s.value) << s.done << "/" << s.total;
        EXPECT_EQ(v.total, s.max) << s.done << "/" << s.total;
    }
}

TEST(ProgressPlanTest, SearchStage)
{
    ProgressPlan plan;
    plan.Set({100}, 0);
    Expect(plan, {{1024, 3000, 34, 100}, {3000, 3000, 100, 100}, {500, 0, 0, 0}});
}

TEST(ProgressPlanTest, NoStagesPassesTransfersThrough)
{
    ProgressPlan plan;
    Expect(plan, {{10, 40, 10, 40}, {10, 0, 0, 0}});
}

TEST(ProgressPlanTest, DownloadForm)
{
    ProgressPlan plan;
    plan.Set({20, 80}, 0);
    // With two stages an unknown size is not idle: the form counts as nothing yet.
    Expect(plan, {{50, 100, 10, 100}, {100, 100, 20, 100}, {70, 0, 0, 100}});
}

TEST(ProgressPlanTest, DownloadFileAgainstTheAnnouncedSize)
{
    ProgressPlan plan;
    plan.Set({20, 96500}, 1);
    Expect(plan, {{0, 0, 20, 100}, {48250, 0, 60, 100}, {96500, 97000, 100, 100}, {193000, 0, 180, 100}});

    plan.Set({20, 0}, 1);
    Expect(plan, {{5000, 5000, 20, 100}});
    plan.Set({20, -5}, 1); // a nonsensical size moves nothing
    Expect(plan, {{5000, 5000, 20, 100}});
}

TEST(ProgressPlanTest, StageBeyondThePlanReportsNothing)
{
    ProgressPlan plan;
    plan.Set({100}, 2);
    ProgressValue v;
    EXPECT_FALSE(plan.Report(1, 2, &v));
}

} // namespace
