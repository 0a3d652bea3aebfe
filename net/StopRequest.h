#pragma once
// The stop request both fetches watch: on a toolkit worker thread it is that
// thread's TestDestroy(); other threads have none unless they set a stop
// test of their own for a while (the Updater's window does, around the
// requests it runs on the GUI thread).

#include <functional>

namespace net {

// True when the calling thread has been asked to stop: a worker asked to
// end, or the calling thread's stop test says so.
bool IsStopRequested();

// Sets the calling thread's stop test for the life of the object; the one
// set before is back afterwards. The test is asked before every block and
// while waiting for a server.
class ScopedStopTest
{
public:
    explicit ScopedStopTest(std::function<bool()> test);
    ~ScopedStopTest();
    ScopedStopTest(const ScopedStopTest&) = delete;
    ScopedStopTest& operator=(const ScopedStopTest&) = delete;

private:
    std::function<bool()> m_test;
    const std::function<bool()>* m_previous;
};

}
