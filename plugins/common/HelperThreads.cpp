#include "plugins/common/HelperThreads.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sources {

namespace {

struct Batch
{
    std::mutex lock;
    std::condition_variable changed;
    std::size_t next = 0, done = 0, running = 0;
    bool stopped = false;
};

void RunJob(const std::function<void(std::size_t)>& job, std::size_t i)
{
    try {
        job(i);
    } catch (...) {
        // A helper thread must never end by a throw.
    }
}

// A poll that throws asks for a stop: helper threads must still be joined.
bool SafePoll(const std::function<bool(std::size_t, std::size_t)>& poll, std::size_t done, std::size_t count)
{
    try {
        return poll(done, count);
    } catch (...) {
        return true;
    }
}

} // namespace

bool RunOnHelpers(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& job,
                  const std::function<bool(std::size_t, std::size_t)>& poll, std::chrono::milliseconds period)
{
    if (count == 0)
        return true;
    Batch batch;
    auto work = [&batch, &job, count] {
        for (;;) {
            std::size_t i;
            {
                std::lock_guard<std::mutex> lock(batch.lock);
                if (batch.stopped || batch.next >= count)
                    break;
                i = batch.next++;
            }
            RunJob(job, i);
            std::lock_guard<std::mutex> lock(batch.lock);
            ++batch.done;
            batch.changed.notify_all();
        }
        std::lock_guard<std::mutex> lock(batch.lock);
        --batch.running;
        batch.changed.notify_all();
    };

    std::vector<std::thread> helpers;
    const std::size_t wanted = std::min(threads, count);
    for (std::size_t t = 0; t < wanted; ++t) {
        {
            std::lock_guard<std::mutex> lock(batch.lock);
            ++batch.running;
        }
        try {
            helpers.emplace_back(work);
        } catch (...) {
            std::lock_guard<std::mutex> lock(batch.lock);
            --batch.running;
            break;
        }
    }

    if (helpers.empty()) {
        for (std::size_t i = 0; i < count; ++i) {
            if (SafePoll(poll, i, count))
                return false;
            RunJob(job, i);
        }
        // A stop that came during the last job counts: its request may have
        // ended for that reason.
        return !SafePoll(poll, count, count);
    }

    std::unique_lock<std::mutex> lock(batch.lock);
    while (batch.running > 0) {
        batch.changed.wait_for(lock, period);
        const std::size_t done = batch.done;
        lock.unlock();
        const bool stop = SafePoll(poll, done, count);
        lock.lock();
        if (stop)
            batch.stopped = true;
    }
    const bool complete = batch.done == count;
    const std::size_t done = batch.done;
    lock.unlock();
    for (std::thread& t : helpers)
        t.join();
    if (batch.stopped || SafePoll(poll, done, count))
        return false;
    return complete;
}

} // namespace sources
