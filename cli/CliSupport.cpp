#include "cli/CliSupport.h"

#include "net/HttpTransport.h"
#include "platform/DefaultProxy.h"
#include "plugin_host/Categories.h"
#include "plugin_host/HostFetch.h"
#include "plugin_host/SettingsOptions.h"
#include "plugin_host/PluginManager.h"
#include "settings/Settings.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace {
std::mutex g_outputLock;
volatile sig_atomic_t g_interrupted = 0;

void OnInterrupt(int)
{
    g_interrupted = 1;
}
} // namespace

// ---- session ------------------------------------------------------------------

std::unique_ptr<Settings> OpenSearcherSettings()
{
    auto settings = std::make_unique<Settings>(Settings::Program::Searcher);
    if (settings->IsFirstRun())
        settings->KeepFileUnwritten();
    return settings;
}

CliSession::CliSession()
{
    net::InitTransport();
    m_settings = OpenSearcherSettings();
    m_settings->InitPaths();
    SetDefaultProxy(m_settings->GetProxy());
    SetFetchOptionsSource(FetchOptionsOf(*m_settings));
    m_plugins = std::make_unique<PluginManager>(m_settings->GetPluginFolder(), PluginsEnabledIn(*m_settings));
    ThePluginManager = m_plugins.get();
}

CliSession::~CliSession()
{
    ThePluginManager = nullptr;
    m_plugins.reset();
    SetFetchOptionsSource(nullptr);
    m_settings.reset();
    FreeHostStrings();
}

// ---- arguments and output ---------------------------------------------------

bool ParseArgs(const CliArgs& args, const std::set<wxString>& known, ParsedArgs* out, wxString* error,
               const std::set<wxString>& flags)
{
    wxArrayString words;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const wxString& arg = args[i];
        if (optionsEnded || !arg.StartsWith("--")) {
            words.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        wxString name = arg.Mid(2).BeforeFirst('=');
        wxString value;
        if (flags.count(name)) {
            if (arg.Find('=') != wxNOT_FOUND) {
                *error = "--" + name + " takes no value";
                return false;
            }
            if (!out->flags.insert(name).second) {
                *error = "--" + name + " given twice";
                return false;
            }
            continue;
        }
        if (!known.count(name)) {
            *error = "unknown option --" + name;
            return false;
        }
        if (arg.Find('=') != wxNOT_FOUND) {
            value = arg.AfterFirst('=');
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            *error = "--" + name + " needs a value";
            return false;
        }
        if (out->options.count(name)) {
            *error = "--" + name + " given twice";
            return false;
        }
        out->options[name] = value;
    }
    out->title = wxJoin(words, ' ', 0);
    return true;
}

bool ParseNumber(const wxString& text, long low, long high, long* out)
{
    long value;
    if (text.empty() || !text.ToLong(&value) || value < low || value > high)
        return false;
    for (wxUniChar c : text)
        if (c < '0' || c > '9')
            if (!(c == '-' && low < 0))
                return false;
    *out = value;
    return true;
}

void PrintError(const wxString& text)
{
    std::lock_guard<std::mutex> lock(g_outputLock);
    wxString line = "sleevefind-cli: " + text + "\n";
    fputs(line.utf8_str(), stderr);
    fflush(stderr);
}

void PrintOut(const wxString& text)
{
    std::lock_guard<std::mutex> lock(g_outputLock);
    fputs(text.utf8_str(), stdout);
    fflush(stdout);
}

uint32_t CategoryArgument(const wxString& name, PluginManager& plugins)
{
    uint32_t bit = CategoryFromName(name);
    if (bit)
        return bit;
    wxArrayString valid = plugins.GetSearchCategories();
    if (valid.empty()) {
        for (int i = 0; i < 12; ++i)
            valid.push_back(CategoryName(1u << i));
    }
    wxString list = wxJoin(valid, ',', 0);
    list.Replace(",", ", ");
    PrintError("unknown category '" + name + "'; valid categories: " + list);
    return 0;
}

// ---- interruption -------------------------------------------------

void InstallInterruptHandler()
{
    struct sigaction sa = {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

bool Interrupted()
{
    return g_interrupted != 0;
}

std::vector<PluginFunctions*> LoadedPlugins(PluginManager& plugins)
{
    std::vector<PluginFunctions*> loaded;
    for (size_t i = 0; i < plugins.GetCount(); ++i)
        loaded.push_back(plugins.GetFunctions(i));
    return loaded;
}

// ---- the view of a run ----------------------------------------------------------

CliRunView::CliRunView(const wxString& progressLabel)
{
    if (progressLabel.empty() || !isatty(STDERR_FILENO))
        return;
    m_bar = true;
    m_label = std::string(progressLabel.utf8_str());
}

CliRunView::~CliRunView()
{
    if (!m_bar)
        return;
    std::lock_guard<std::mutex> lock(g_outputLock);
    fputs("\n", stderr);
    fflush(stderr);
}

bool CliRunView::Run(SearchService& service, const std::shared_ptr<SearchRun>& run, CoverHitList* results)
{
    m_run = run.get();
    run->SetListener(this);
    bool interrupted = false;
    if (run->Start(results)) {
        std::unique_lock<std::mutex> lock(m_lock);
        // Woken by the end; a signal only sets a flag, so it is looked at
        // now and then.
        while (!m_finished) {
            if (Interrupted()) {
                interrupted = true;
                lock.unlock();
                // The plug-ins' own threads stop with the workers.
                run->Stop();
                lock.lock();
                break;
            }
            m_ended.wait_for(lock, std::chrono::milliseconds(50));
        }
    }
    // Every worker has ended by now or ends here: nothing reaches this view later.
    run->Stop();
    run->SetListener(nullptr);
    m_run = nullptr;
    service.EndRun(run);
    return !interrupted;
}

void CliRunView::RowChanged(int row)
{
    if (m_bar && row == 0 && m_run)
        DrawBar(m_run->GetRowPercent(0));
}

void CliRunView::AskCancel(std::shared_ptr<CancelQuestion> question)
{
    question->Answer(false);
}

void CliRunView::Finished(bool)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_finished = true;
    }
    m_ended.notify_all();
}

void CliRunView::DrawBar(int percent)
{
    percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    std::lock_guard<std::mutex> lock(g_outputLock);
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    const int width = 30;
    std::string bar(percent * width / 100, '#');
    bar.resize(width, '-');
    fprintf(stderr, "\r%s [%s] %3d%%", m_label.c_str(), bar.c_str(), percent);
    fflush(stderr);
}
