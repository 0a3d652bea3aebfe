#pragma once
// Shared bits of the fetch tests: progress recording, a private temporary
// folder (to see the fetches' own temporary files) and byte/string helpers.

#include "settings/Settings.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filefn.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

using ProgressLog = std::vector<std::pair<int64_t, int64_t>>;

// Progress reports of the fetch under test (the plug-in callback is a plain
// function, so the record is global).
class ProgressRecord
{
public:
    static void Clear()
    {
        std::lock_guard<std::mutex> lock(Lock());
        Log().clear();
    }
    static void Add(int64_t done, int64_t total)
    {
        std::lock_guard<std::mutex> lock(Lock());
        Log().emplace_back(done, total);
    }
    static ProgressLog Get()
    {
        std::lock_guard<std::mutex> lock(Lock());
        return Log();
    }
    static std::size_t Count()
    {
        std::lock_guard<std::mutex> lock(Lock());
        return Log().size();
    }

private:
    static std::mutex& Lock()
    {
        static std::mutex m;
        return m;
    }
    static ProgressLog& Log()
    {
        static ProgressLog log;
        return log;
    }
};

// A temporary folder of its own for the fetches (TMPDIR) and a settings
// store without a proxy.
class FetchTest : public ::testing::Test
{
protected:
    FetchTest()
        : m_tmpDir([this] {
              wxString dir = m_dir.File("tmp");
              wxMkdir(dir);
              return dir;
          }()),
          m_tmpEnv("TMPDIR", m_tmpDir),
          m_noProxy1("http_proxy"),
          m_noProxy2("HTTP_PROXY")
    {
        m_settings = std::make_unique<Settings>(Settings::Program::Searcher, m_dir.Path());
        m_settings->SetProxy("");
        m_settings->SetSearchTimeOut(10);
        ProgressRecord::Clear();
    }
    ~FetchTest() override
    {
        m_settings->SetProxy("");
    }

    // Files the fetches left in the temporary folder.
    int TempFilesLeft() const
    {
        wxArrayString files;
        wxDir::GetAllFiles(m_tmpDir, &files, "Vsk*", wxDIR_FILES);
        return static_cast<int>(files.size());
    }
    wxString SavePath(const wxString& name) const { return m_dir.File(name); }
    // Unfinished save files beside SavePath(name).
    int UnfinishedLeft(const wxString& name) const
    {
        wxArrayString files;
        wxDir::GetAllFiles(m_dir.Path(), &files, "." + name + ".*", wxDIR_FILES | wxDIR_HIDDEN);
        return static_cast<int>(files.size());
    }

    TempDir m_dir;
    wxString m_tmpDir;
    ScopedEnv m_tmpEnv;
    ScopedEnv m_noProxy1;
    ScopedEnv m_noProxy2;
    std::unique_ptr<Settings> m_settings;
};

inline std::string ReadBytes(const wxString& path)
{
    std::string out;
    FILE* f = fopen(path.fn_str(), "rb");
    if (!f)
        return out;
    char buf[8192];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    fclose(f);
    return out;
}

inline double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Bytes as a fetch address or post text: one character per byte.
inline std::u16string U(const std::string& bytes)
{
    std::u16string out;
    for (unsigned char c : bytes)
        out += static_cast<char16_t>(c);
    return out;
}

// A fetch's result as bytes; every character must fit in one byte.
inline std::string Bytes(const char16_t* s)
{
    std::string out;
    for (; *s; ++s) {
        EXPECT_LT(*s, 0x100);
        out += static_cast<char>(*s);
    }
    return out;
}
