#include "net/StopRequest.h"

#include <wx/thread.h>

namespace net {

bool IsStopRequested()
{
    wxThread* self = wxThread::This();
    return self && self->TestDestroy();
}

}
