#include "tests/support/TempDir.h"

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

TempDir::TempDir()
{
    wxString base = wxFileName::GetTempDir() + "/sleevefind-test-XXXXXX";
    const wxScopedCharBuffer utf8 = base.utf8_str();
    std::vector<char> tmpl(utf8.data(), utf8.data() + utf8.length() + 1);
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = wxString::FromUTF8(tmpl.data()) + "/";
}

TempDir::~TempDir()
{
    wxFileName::Rmdir(m_path, wxPATH_RMDIR_RECURSIVE);
}

void WriteTextFile(const wxString& path, const wxString& text)
{
    wxFFile f(path, "wb");
    f.Write(text, wxConvUTF8);
}

wxString ReadTextFile(const wxString& path)
{
    wxFFile f(path, "rb");
    wxString text;
    if (f.IsOpened())
        f.ReadAll(&text, wxConvUTF8);
    return text;
}

ScopedEnv::ScopedEnv(const char* name, const wxString& value)
    : m_name(name)
{
    m_had = wxGetEnv(name, &m_old);
    wxSetEnv(name, value);
}

ScopedEnv::ScopedEnv(const char* name)
    : m_name(name)
{
    m_had = wxGetEnv(name, &m_old);
    wxUnsetEnv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (m_had)
        wxSetEnv(m_name, m_old);
    else
        wxUnsetEnv(m_name);
}
