#pragma once
// The about box itself; ShowAbout (About.h) is what the main window calls.
// Declared here so tests can drive the dialog while it is modal.

#include <wx/dialog.h>
#include <wx/treectrl.h>

class wxTextCtrl;
class wxTextUrlEvent;

class About : public wxDialog
{
public:
    explicit About(wxWindow* mainWindow);

    wxTreeCtrl* GetTree() const { return m_tree; }
    wxTextCtrl* GetInfo() const { return m_info; }
    // The information texts (see the .cpp for their layout).
    wxString GeneralText() const;
    static wxString PluginText(size_t pluginIndex);
    static wxString LanguageText(size_t languageIndex);

private:
    void FillTree();
    void ShowItemInfo(const wxTreeItemId& item);
    void OnLink(wxTextUrlEvent& event);
    void OnActivated(wxTreeEvent& event);
    void OnSelChanged(wxTreeEvent& event);

    wxString m_homePage;
    wxTreeCtrl* m_tree = nullptr;
    wxTextCtrl* m_info = nullptr;
};
