#pragma once
// The configuration dialog: a tree of sections on the left, the page of the
// chosen item on the right, and "Ok", "Apply" and "Cancel". A view of
// ConfigurationModel, which holds the values, their rules and the saving;
// the dialog only shows them and asks. GUI thread.

#include "searcher/windows/ConfigurationModel.h"

#include <wx/dialog.h>
#include <wx/treectrl.h>

#include <memory>

class wxBoxSizer;
class wxStaticBitmap;
class wxStaticText;
class wxTextCtrl;
class wxSpinCtrl;
class wxSpinEvent;

class ConfigurationWindow : public wxDialog
{
public:
    // Page numbers of the section tree's items (0: a section, no page).
    enum Page {
        PageNone = 0, PageTargetFolder = 1, PageAutoSave = 2, PageRememberLast = 3, PageLanguage = 4,
        PageProxy = 5, PageAutoUpdate = 6, PagePlugins = 7, PageMaxResults = 8, PageSavePosition = 9,
        PageSplash = 10, PageMessages = 11, PageMinCoverSize = 12,
        PageLast = PageMinCoverSize,
    };

    // For dynamic creation by name; Create() builds an empty dialog.
    ConfigurationWindow();
    // Builds the dialog, loads the values and, when showModal, shows it
    // modally and returns once it has been closed. parent null: a first run.
    explicit ConfigurationWindow(wxWindow* parent, bool showModal = true);

    // For the tests and the shell: the values being edited and the snapshot.
    const ConfigurationValues& GetValues() const { return m_model->Values(); }
    const ConfigurationValues& GetSnapshot() const { return m_model->Snapshot(); }
    int GetPage() const { return m_page; }
    // Selects the tree item of a page, as a click on it would.
    bool SelectPage(int page);
    wxTreeCtrl* GetTree() const { return m_tree; }
    wxTreeCtrl* GetCheckList() const { return m_checkList; }

private:
    void Build(wxWindow* parent);
    void FillTree();
    void ShowPage(int page);
    void GrowToFit();
    void BuildPage();
    void AddDescription(const wxString& description);
    void AddCheckBox(const wxString& label, bool value);
    void AddCheckList(ConfigurationModel::CheckList list);
    bool LeavePage(bool checkPort);
    void TakePageEdits();
    void Save();
    void Finish(int code);
    bool PageSwitch(ConfigurationModel::Switch* option) const;
    wxTreeItemId FindItem(int page) const;
    int PageOf(const wxTreeItemId& item) const;

    void OnTreeExpandCollapse(wxTreeEvent& event);
    void OnTreeSelChanging(wxTreeEvent& event);
    void OnTreeSelChanged(wxTreeEvent& event);
    void OnStateClick(wxTreeEvent& event);
    void OnCheckListClick(wxMouseEvent& event);
    void OnCheckListKey(wxTreeEvent& event);
    void ToggleEntry(const wxTreeItemId& item);
    void OnOk(wxCommandEvent& event);
    void OnApply(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnBrowse(wxCommandEvent& event);
    void OnChoice(wxCommandEvent& event);
    void OnCheckBox(wxCommandEvent& event);
    void OnSpin(wxSpinEvent& event);
    void OnSpinText(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);

    wxTreeCtrl* m_tree = nullptr;
    wxBoxSizer* m_pageSizer = nullptr;
    wxBoxSizer* m_languageRow = nullptr;
    wxBoxSizer* m_row = nullptr;
    wxStaticBitmap* m_flag = nullptr;
    wxTextCtrl* m_text1 = nullptr;
    wxTextCtrl* m_text2 = nullptr;
    wxStaticText* m_folder = nullptr;
    bool m_building = true;
    std::unique_ptr<ConfigurationModel> m_model;
    int m_page = PageNone;

    wxTreeCtrl* m_checkList = nullptr;
    ConfigurationModel::CheckList m_checkListShown = ConfigurationModel::CheckList::Plugins;
    wxSpinCtrl* m_spin = nullptr;

    wxDECLARE_DYNAMIC_CLASS(ConfigurationWindow);
    wxDECLARE_EVENT_TABLE();
};

// Start-up on a first run: no parent, no Cancel; the dialog is deleted after.
void ShowFirstRunConfiguration();
// The main window's command: a new dialog each time, left as a hidden child
// of mainWindow after it closes (the previous one is destroyed then).
void ShowConfiguration(wxWindow* mainWindow);
