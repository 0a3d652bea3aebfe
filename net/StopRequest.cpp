#include "net/StopRequest.h"

#include <wx/thread.h>

namespace net {

namespace {
thread_local const std::function<bool()>* t_test = nullptr;
}

bool IsStopRequested()
{
    if (t_test && (*t_test)())
        return true;
    wxThread* self = wxThread::This();
    return self && self->TestDestroy();
}

ScopedStopTest::ScopedStopTest(std::function<bool()> test)
    : m_test(std::move(test))
    , m_previous(t_test)
{
    t_test = &m_test;
}

ScopedStopTest::~ScopedStopTest()
{
    t_test = m_previous;
}

}
