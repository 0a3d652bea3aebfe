/*
 * Hands each caller the next start time under the lock, then waits outside it, so a long wait
 * never holds up other callers taking their own slots.
 */
#include "plugins/common/SpacingGate.h"

#include <algorithm>
#include <thread>

namespace sources {

bool SpacingGate::Pass(const std::function<bool()>& keepWaiting)
{
    std::chrono::steady_clock::time_point start;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // An idle gate starts a caller at once; otherwise slots queue, so with 100 ms spacing
        // three callers arriving together start at 0, 100 and 200 ms.
        start = std::max(std::chrono::steady_clock::now(), m_next);
        m_next = start + m_spacing;
    }
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= start)
            return true;
        if (keepWaiting && !keepWaiting())
            return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(start - now,
                                                                                 std::chrono::milliseconds(100)));
    }
}

} // namespace sources
