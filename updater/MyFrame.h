#pragma once
// The Updater's window: the tree of outdated files with their check boxes,
// the change notes of the selected entry, the gauge and the upgrade button.
// Everything runs on the GUI thread; requests block it, with safe yields
// where the tree is filled, before each install and now and then during a
// request. A close asked for while a step runs stops the step's request and
// is carried out once the step has unwound.

#include "updater/Install.h"
#include "updater/UpdateItems.h"

#include <wx/frame.h>
#include <wx/stopwatch.h>
#include <wx/treectrl.h>

#include <functional>
#include <memory>
#include <vector>

class wxButton;
class wxGauge;
class wxTextCtrl;

enum class UpdaterState { Checking = 1, RetrievingChanges = 2, Ready = 3, Upgrading = 4, LoggingIn = 5 };

class MyFrame : public wxFrame
{
public:
    // folder: the program folder the files are checked and installed in
    // (ends with the separator).
    MyFrame(const wxString& title, bool beta, const wxString& folder);
    ~MyFrame() override;

    // Starts a program of the program folder without arguments and without
    // waiting; the default does so with StartProgram. Failures are not reported.
    using Launcher = std::function<void(const wxString& path)>;
    void SetLauncher(Launcher launcher) { m_launch = std::move(launcher); }

    // The check the first idle moment runs; public so that it can be driven.
    void RunFirstCheck();
    void RunCheck();
    void Upgrade();

    UpdaterState GetState() const { return m_state; }
    // True once a close went through (the window is then destroyed at idle).
    bool IsClosing() const { return m_closing; }
    const std::vector<UpdateItem>& GetItems() const { return m_items; }
    wxTreeCtrl* GetTree() const { return m_tree; }
    wxTextCtrl* GetChangeView() const { return m_changes; }
    wxButton* GetButton() const { return m_button; }
    wxTreeItemId TreeItemOf(const wxString& name) const;

private:
    // Held while a step runs requests (the check, the upgrade, fetching
    // notes); the outermost one carries out a close asked for meanwhile.
    class BusyStep
    {
    public:
        explicit BusyStep(MyFrame* frame);
        ~BusyStep();
        BusyStep(const BusyStep&) = delete;
        BusyStep& operator=(const BusyStep&) = delete;

    private:
        MyFrame* m_frame;
    };
    // The stop test of this window's requests: lets pending events through
    // now and then, and says stop once a close was asked for.
    bool StopForClose();

    void SetState(UpdaterState state);
    void Progress(long long done, long long total);
    bool FetchChanges(size_t index, bool showErrors);
    void ShowChanges(const wxString& text);
    bool LogIn();
    InstallResult InstallItem(size_t index);
    void LaunchProgram(const wxString& file);
    int IndexOf(const wxTreeItemId& id) const;

    void OnIdle(wxIdleEvent& event);
    void OnExpandCollapse(wxTreeEvent& event);
    void OnSelectionChanged(wxTreeEvent& event);
    void OnStateImageClick(wxTreeEvent& event);
    void OnButton(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    bool m_beta;
    wxString m_folder;
    std::vector<UpdateItem> m_items;
    std::vector<wxTreeItemId> m_ids; // the tree item of m_items[i]
    wxTreeCtrl* m_tree = nullptr;
    wxTextCtrl* m_changes = nullptr;
    wxButton* m_button = nullptr;
    wxGauge* m_gauge = nullptr;
    UpdaterState m_state = UpdaterState::Checking;
    bool m_expansionAllowed = true;
    bool m_checked = false;
    bool m_closing = false;
    int m_busy = 0;                 // BusyStep depth
    bool m_closeRequested = false;  // a close came while busy
    bool m_closeForced = false;     // ... and could not be vetoed
    wxStopWatch m_sinceYield;
    Launcher m_launch;

    wxDECLARE_EVENT_TABLE();
};
