#pragma once
// Keeps the requests to one service apart: each caller, from any thread, gets
// the next free start time, at least one spacing after the previous one, and
// waits for it. One gate serves the whole process.

#include <chrono>
#include <functional>
#include <mutex>

namespace sources {

class SpacingGate
{
public:
    explicit SpacingGate(std::chrono::milliseconds spacing) : m_spacing(spacing) {}

    // Waits for this caller's start time. While waiting, keepWaiting is asked
    // about every 100 ms; when it says no, Pass returns false (the start time
    // stays taken, so the spacing never shrinks).
    bool Pass(const std::function<bool()>& keepWaiting);

private:
    const std::chrono::milliseconds m_spacing;
    std::mutex m_lock;
    std::chrono::steady_clock::time_point m_next{};
};

} // namespace sources
