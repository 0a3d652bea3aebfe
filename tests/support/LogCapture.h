#pragma once
#include <wx/log.h>

#include <vector>

// Collects what the program writes to the toolkit's log while it lives,
// instead of showing or printing it.
class LogCapture : public wxLog
{
public:
    LogCapture();
    ~LogCapture() override;

    struct Entry {
        wxLogLevel level;
        wxString text;
    };
    const std::vector<Entry>& Entries() const { return m_entries; }
    bool HasError() const;
    wxString AllText() const;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    wxLog* m_previous;
    std::vector<Entry> m_entries;
};
