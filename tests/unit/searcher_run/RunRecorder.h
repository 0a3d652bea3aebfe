#pragma once
// A listener that records what a run reports, for tests without a window.

#include "searcher/engine/SearchRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class RunRecorder : public RunListener
{
public:
    void RowChanged(int row) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        rowChanges.push_back(row);
    }
    void StatusChanged() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++statusChanges;
    }
    void AskCancel(std::shared_ptr<CancelQuestion> question) override
    {
        std::function<void(std::shared_ptr<CancelQuestion>)> answer;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            ++asked;
            m_question = question;
            answer = onAsk;
        }
        m_changed.notify_all();
        if (answer)
            answer(question);
    }
    void Finished(bool wasCancelled) override
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            ++finished;
            cancelled = wasCancelled;
        }
        m_changed.notify_all();
    }

    // Waits until the run has reported its end; false after timeoutMs.
    bool WaitFinished(int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return finished > 0; });
    }
    // Waits for the next cancel question; null after timeoutMs.
    std::shared_ptr<CancelQuestion> WaitQuestion(int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return m_question != nullptr; });
        std::shared_ptr<CancelQuestion> question;
        question.swap(m_question);
        return question;
    }
    int Finishes()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return finished;
    }
    bool Cancelled()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return cancelled;
    }
    int Asked()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return asked;
    }
    int StatusChanges()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return statusChanges;
    }
    // Set before the run starts: answers each question on the cancel worker.
    std::function<void(std::shared_ptr<CancelQuestion>)> onAsk;

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::shared_ptr<CancelQuestion> m_question;
    std::vector<int> rowChanges;
    int statusChanges = 0;
    int asked = 0;
    int finished = 0;
    bool cancelled = false;
};

// Polls cond until it holds; false after timeoutMs.
inline bool WaitUntil(const std::function<bool()>& cond, int timeoutMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Each site's hits must form one block, in the plug-in's order, indexed from
// 0 (so none is lost inside a block or taken twice); the count per site.
inline std::map<wxString, int> CheckBlocks(const CoverHitList& hits)
{
    std::map<wxString, int> counts;
    for (size_t i = 0; i < hits.size(); ++i) {
        const CoverHit& hit = hits[i];
        if (i > 0 && hits[i - 1].site != hit.site) {
            EXPECT_EQ(counts.count(hit.site), 0u) << "hits of " << hit.site << " are split";
        }
        const int index = counts[hit.site]++;
        EXPECT_EQ(hit.index, static_cast<uint32_t>(index));
        EXPECT_EQ(hit.name, wxString::Format("%s hit %d", hit.site, index));
        EXPECT_EQ(hit.parts, static_cast<uint32_t>(index + 1));
    }
    return counts;
}

// Threads of this process right now. ThreadSanitizer adds a thread of its
// own with the first thread the process makes; one short thread first keeps
// it out of the count's changes.
inline int ThreadCount()
{
    static const bool warmed = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)warmed;
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.')
                ++count;
        }
        closedir(dir);
    }
    return count;
}

// A run returns once its workers are done with it; their threads then still
// run the toolkit's own clean-up for a moment. Waits for that, so the
// process never ends under them.
inline void AwaitThreadsGone(int count)
{
    WaitUntil([count] { return ThreadCount() <= count; }, 5000);
}
