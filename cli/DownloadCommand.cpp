// sleevefind-cli download --category NAME --site SITE --index N --part PART
//                         [--to FOLDER] TITLE
//
// Searches the site again (a hit index is only valid for the search that
// made it), saves the part of hit N into FOLDER (default: the save folder of
// the settings) under the cover's file name, with the extension of what
// was saved, and prints the saved path.
// The file is written under a temporary name in the folder and put in place
// when complete, so a failed or interrupted download leaves nothing behind
// and an older file of that name stays whole: a name that is taken is kept,
// and the cover gets a numbered one ("-2" before the extension).
// Exit 0 saved, 1 not saved, 2 usage error, 3 the site could not be reached.

#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "platform/AtomicFile.h"
#include "plugin_host/Categories.h"
#include "plugin_host/CoverFileName.h"
#include "plugin_host/HostFetch.h"
#include "plugin_host/PluginManager.h"
#include "plugin_host/Utf16.h"
#include "settings/Settings.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace {

const char kUsage[] = "usage: sleevefind-cli download --category NAME --site SITE --index N --part PART "
                      "[--to FOLDER] TITLE";

// The part bit of a name such as Front, CD1 or Inlay, case ignored; 0 for none.
uint32_t PartArgument(const wxString& name)
{
    static const char* const english[] = {"Front", "Back", "CD1", "CD2", "CD3", "CD4", "Inside", "Inlay"};
    for (int i = 0; i < 8; ++i)
        if (PartName(1u << i).CmpNoCase(name) == 0 || wxString(english[i]).CmpNoCase(name) == 0)
            return 1u << i;
    return 0;
}

wxString PartList(uint32_t parts)
{
    wxString list;
    for (int i = 0; i < 8; ++i)
        if (parts & (1u << i))
            list += (list.empty() ? "" : ", ") + PartName(1u << i);
    return list.empty() ? wxString("none") : list;
}

long long FileSize(const wxString& path)
{
    struct stat st;
    return stat(path.fn_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

} // namespace

int DownloadCommand(const CliArgs& args)
{
    ParsedArgs parsed;
    wxString error;
    if (!ParseArgs(args, {"category", "site", "index", "part", "to"}, &parsed, &error)) {
        PrintError(error);
        return kExitUsage;
    }
    for (const char* required : {"category", "site", "index", "part"})
        if (!parsed.options.count(required)) {
            PrintError(kUsage);
            return kExitUsage;
        }
    if (parsed.title.Strip(wxString::both).empty()) {
        PrintError(kUsage);
        return kExitUsage;
    }
    long index = 0;
    if (!ParseNumber(parsed.options["index"], 0, 0x7fffffff, &index)) {
        PrintError("--index takes the number a search printed for the hit");
        return kExitUsage;
    }
    uint32_t part = PartArgument(parsed.options["part"]);
    if (!part) {
        PrintError("unknown part '" + parsed.options["part"] + "'; valid parts: " + PartList(255));
        return kExitUsage;
    }

    CliSession session;
    uint32_t category = CategoryArgument(parsed.options["category"], session.Plugins());
    if (!category)
        return kExitUsage;
    wxString site = parsed.options["site"];
    PluginFunctions* fn = session.Plugins().FindBySite(site);
    if (!fn) {
        PrintError("no loaded plug-in for the site '" + site + "'");
        return kExitFailed;
    }
    site = FromUtf16(fn->Get_ShortSite());
    if (!(fn->Searches_Allowed() & category)) {
        PrintError(site + " does not search " + CategoryName(category));
        return kExitFailed;
    }

    wxString folder = parsed.options.count("to") ? parsed.options["to"] : session.GetSettings().GetSaveTo();
    if (folder.empty() || !wxDirExists(folder)) {
        PrintError("cannot find the target folder '" + folder + "'");
        return kExitFailed;
    }
    if (folder.Last() != wxFILE_SEP_PATH)
        folder += wxFILE_SEP_PATH;

    // The search and the download run on a worker, so that Ctrl-C stops the
    // transfer at its next block.
    std::u16string title = ToUtf16(parsed.title);
    wxString hitName, target, failure;
    std::unique_ptr<AtomicFile> file;
    uint32_t hitParts = 0;
    bool found = false, saved = false;
    int failureCode = kExitFailed;
    const wxString unreachable = "could not reach " + site + " (no answer: check the network and the proxy)";
    auto work = [&] {
        const char16_t* name = nullptr;
        uint32_t parts = 0;
        long at = 0;
        TakeFetchTally(fn);
        for (bool more = fn->Find_First(title.c_str(), category, &name, &parts); more && name;
             more = fn->Find_Next(&name, &parts), ++at) {
            if (StopRequested())
                return;
            if (at == index) {
                found = true;
                hitName = FromUtf16(name);
                hitParts = parts;
                break;
            }
        }
        if (!found) {
            if (at == 0 && TakeFetchTally(fn).unreachable > 0) {
                failure = unreachable;
                failureCode = kExitUnreachable;
                return;
            }
            failure = wxString::Format("%s has no hit %ld for '%s' in %s (%ld hits)", site, index, parsed.title,
                                       CategoryName(category), at);
            return;
        }
        if (!(hitParts & part)) {
            failure = "'" + hitName + "' has no " + PartName(part) + " (it has: " + PartList(hitParts) + ")";
            return;
        }
        target = folder + CoverFileName(hitName, part);
        file = std::make_unique<AtomicFile>(target);
        if (!file->Create()) {
            failure = "cannot write into '" + folder + "'";
            return;
        }
        TerminalProgress bar(hitName + " [" + PartName(part) + "]");
        std::u16string name16 = ToUtf16(hitName), temp16 = ToUtf16(file->TempPath());
        TakeFetchTally(fn);
        bool ok = fn->Download(static_cast<uint32_t>(index), part, name16.c_str(), temp16.c_str());
        const bool answered = TakeFetchTally(fn).unreachable == 0;
        if (StopRequested())
            return;
        if (!ok && !answered) {
            failure = unreachable;
            failureCode = kExitUnreachable;
        } else if (!ok) {
            failure = site + " could not deliver the cover";
        } else if (FileSize(file->TempPath()) <= 0) {
            failure = site + " sent an empty file";
        } else if (!file->SetTarget(target = SavedCoverPath(target, file->TempPath())) ||
                   !PlaceCoverKeepingOthers(*file)) {
            failure = "cannot save '" + target + "': " +
                      wxSysErrorMsgStr(file->AlreadyExists() ? EEXIST : file->Error() ? file->Error() : EIO);
        } else {
            // The name it took: its own, or a numbered one beside a file of that name.
            target = file->Target();
            saved = true;
        }
    };
    bool completed = RunOnWorkers({work}, 1);
    // An unfinished temporary goes with it.
    file.reset();
    if (!completed) {
        PrintError("interrupted");
        return kExitFailed;
    }
    if (!saved) {
        PrintError(failure.empty() ? wxString("the download failed") : failure);
        return failureCode;
    }
    PrintOut(target + "\n");
    return kExitOk;
}
