#include "tests/support/LogCapture.h"

LogCapture::LogCapture()
{
    m_previous = wxLog::SetActiveTarget(this);
}

LogCapture::~LogCapture()
{
    wxLog::SetActiveTarget(m_previous);
}

bool LogCapture::HasError() const
{
    for (const Entry& e : m_entries)
        if (e.level <= wxLOG_Error)
            return true;
    return false;
}

wxString LogCapture::AllText() const
{
    wxString all;
    for (const Entry& e : m_entries)
        all += e.text + "\n";
    return all;
}

void LogCapture::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&)
{
    m_entries.push_back({level, msg});
}
