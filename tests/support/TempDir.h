#pragma once
#include "tests/support/WxPrint.h"
#include <wx/string.h>

#include <sys/stat.h>
#include <sys/types.h>

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder, ending with the separator.
    const wxString& Path() const { return m_path; }
    wxString File(const wxString& name) const { return m_path + name; }

private:
    wxString m_path;
};

// Writes text (UTF-8) to a file, replacing it.
void WriteTextFile(const wxString& path, const wxString& text);
// Reads a whole file as UTF-8; empty when it can't be read.
wxString ReadTextFile(const wxString& path);

// Sets an environment variable for the life of the object.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const wxString& value);
    // Removes the variable for the life of the object.
    explicit ScopedEnv(const char* name);
    ~ScopedEnv();

private:
    const char* m_name;
    bool m_had;
    wxString m_old;
};

// Sets the process's file-creation mask for the life of the object.
class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask) : m_old(umask(mask)) {}
    ~ScopedUmask() { umask(m_old); }

private:
    mode_t m_old;
};
