#include "plugin_host/PluginManager.h"

#include "platform/Names.h"
#include "plugin_host/Categories.h"
#include "plugin_host/HostFetch.h"
#include "plugin_host/ProgressReport.h"
#include "plugin_host/Utf16.h"

#include <wx/dir.h>
#include <wx/dynlib.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <cstddef>

PluginManager* ThePluginManager = nullptr;

namespace {

// The exports in the order they are looked up, with their place in the record.
struct Export {
    const char* name;
    size_t offset;
};
#define SF_EXPORT(name) {#name, offsetof(PluginFunctions, name)}
const Export kExports[] = {
    SF_EXPORT(Get_Author),       SF_EXPORT(Get_Name),         SF_EXPORT(Get_Info),
    SF_EXPORT(Get_URL),          SF_EXPORT(Get_PluginVersion), SF_EXPORT(Get_BuildDate),
    SF_EXPORT(Get_ShortSite),    SF_EXPORT(Searches_Allowed), SF_EXPORT(Find_First),
    SF_EXPORT(Find_Next),        SF_EXPORT(Download),         SF_EXPORT(On_StartUp),
    SF_EXPORT(On_ShutDown),      SF_EXPORT(Can_Show_Preview), SF_EXPORT(Download_Preview),
};
#undef SF_EXPORT
static_assert(sizeof(kExports) / sizeof(kExports[0]) == 15, "fifteen exports");

bool HasExtension(const wxString& fileName, const wxString& extension)
{
    return fileName.length() > extension.length() &&
           fileName.Right(extension.length()).CmpNoCase(extension) == 0;
}

} // namespace

PluginManager::PluginManager(const wxString& folder, EnabledQuery isEnabled)
    : m_folder(folder)
    , m_isEnabled(std::move(isEnabled))
    , m_extension(SF_PLUGIN_EXT)
{
    ScanPlugins();
}

PluginManager::~PluginManager()
{
    ShutDownAll();
}

wxArrayString ListPluginFiles(const wxString& folder)
{
    wxArrayString files;
    if (folder.empty() || !wxDirExists(folder))
        return files;
    wxLogNull quiet;   // an unreadable folder just has no plug-ins
    wxDir dir(folder);
    wxString file;
    for (bool more = dir.IsOpened() && dir.GetFirst(&file, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN); more;
         more = dir.GetNext(&file))
        if (HasExtension(file, SF_PLUGIN_EXT))
            files.push_back(file);
    return files;
}

void PluginManager::ScanPlugins()
{
    for (const wxString& file : ListPluginFiles(m_folder))
        SyncPlugin(file, true, true);
}

bool PluginManager::SyncPlugin(const wxString& path, bool enabled, bool consultSettings)
{
    wxString fileName = wxFileName(path).GetFullName();
    wxString name = fileName;
    wxString extension = m_extension;
    if (HasExtension(fileName, m_extension)) {
        name = fileName.Left(fileName.length() - m_extension.length());
        extension = fileName.Right(m_extension.length()); // keeps the file's own case
    }
    if (name.empty())
        return false;
    bool loaded = FindName(name) >= 0;
    if (consultSettings)
        enabled = m_isEnabled ? m_isEnabled(name + extension) : true;
    if (enabled && !loaded)
        return LoadPlugin(name);
    if (!enabled && loaded)
        return UnloadPlugin(name);
    return true;
}

wxString PluginManager::PluginFile(const wxString& name) const
{
    wxString exact = m_folder + name + m_extension;
    if (wxFileExists(exact))
        return exact;
    // The file system tells case apart: find the file whose extension is
    // written in another case ("PLATTERBOX.SO").
    wxDir dir(m_folder);
    wxString file;
    for (bool more = dir.IsOpened() && dir.GetFirst(&file, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN); more;
         more = dir.GetNext(&file))
        if (HasExtension(file, m_extension) && file.Left(file.length() - m_extension.length()) == name)
            return m_folder + file;
    return exact;
}

bool PluginManager::LoadPlugin(const wxString& name)
{
    wxString path = PluginFile(name);
    auto library = std::make_unique<wxDynamicLibrary>();
    if (!library->Load(path, wxDL_NOW | wxDL_VERBATIM))
        return false; // the toolkit has logged why

    auto functions = std::make_unique<PluginFunctions>();
    char* record = reinterpret_cast<char*>(functions.get());
    for (const Export& e : kExports) {
        void* symbol = library->GetSymbol(e.name);
        if (!symbol)
            return false; // the library is closed as it goes; nothing in it was called
        *reinterpret_cast<void**>(record + e.offset) = symbol;
    }
    // Optional: asked for quietly, a plug-in without it works as before.
    {
        wxLogNull quiet;
        functions->Get_Hit_Size = library->HasSymbol("Get_Hit_Size")
                                      ? reinterpret_cast<Get_Hit_Size_Fn>(library->GetSymbol("Get_Hit_Size"))
                                      : nullptr;
    }

    PluginFunctions* fn = functions.get();
    m_libraries.push_back(std::move(library));
    m_functions.push_back(std::move(functions));
    m_names.push_back(name);
    m_entries.push_back(wxFileName(path).GetFullName());
    // Its own fetch, so that what its fetches came to is known per plug-in.
    fn->On_StartUp(LendFetch(fn), ReportProgress);
    return true;
}

bool PluginManager::UnloadPlugin(const wxString& name)
{
    int i = FindName(name);
    if (i < 0)
        return false;
    // Detached, not closed: a worker may still hold pointers into it, and
    // enabling it again hands back the same mapped library.
    m_libraries[i]->Detach();
    ReturnFetch(m_functions[i].get());
    m_libraries.erase(m_libraries.begin() + i);
    m_functions.erase(m_functions.begin() + i);
    m_names.erase(m_names.begin() + i);
    m_entries.erase(m_entries.begin() + i);
    return true;
}

PluginFunctions* PluginManager::GetFunctions(size_t index) const
{
    return index < m_functions.size() ? m_functions[index].get() : nullptr;
}

wxString PluginManager::GetName(size_t index) const
{
    return index < m_names.size() ? m_names[index] : wxString();
}

wxString PluginManager::GetEntryName(size_t index) const
{
    return index < m_entries.size() ? m_entries[index] : wxString();
}

PluginFunctions* PluginManager::FindBySite(const wxString& site) const
{
    for (const auto& fn : m_functions)
        if (FromUtf16(fn->Get_ShortSite()).CmpNoCase(site) == 0)
            return fn.get();
    return nullptr;
}

wxArrayString PluginManager::GetSearchCategories() const
{
    uint32_t mask = 0;
    for (const auto& fn : m_functions)
        mask |= fn->Searches_Allowed();
    wxArrayString names;
    for (int i = 0; i < SF_CATEGORY_COUNT; ++i)
        if (mask & (1u << i))
            names.push_back(CategoryName(1u << i));
    return names;
}

void PluginManager::ShutDownAll()
{
    for (auto& fn : m_functions) {
        fn->On_ShutDown();
        ReturnFetch(fn.get());
        fn.reset();
    }
    for (auto& library : m_libraries) {
        library->Unload();
        library.reset();
    }
    m_functions.clear();
    m_libraries.clear();
    m_names.clear();
    m_entries.clear();
}

int PluginManager::FindName(const wxString& name) const
{
    for (size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i].CmpNoCase(name) == 0)
            return static_cast<int>(i);
    return -1;
}
