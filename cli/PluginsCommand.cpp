// sleevefind-cli plugins: one line per loaded plug-in, tab-separated:
// file name, short site, version, the categories it searches.

#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "plugin_host/Categories.h"
#include "plugin_host/PluginManager.h"
#include "plugin_host/Utf16.h"

int PluginsCommand(const CliArgs& args)
{
    if (!args.empty()) {
        PrintError("plugins takes no arguments");
        return kExitUsage;
    }
    CliSession session;
    PluginManager& plugins = session.Plugins();
    for (size_t i = 0; i < plugins.GetCount(); ++i) {
        PluginFunctions* fn = plugins.GetFunctions(i);
        uint32_t allowed = fn->Searches_Allowed();
        wxString categories;
        for (int bit = 0; bit < 12; ++bit) {
            if (!(allowed & (1u << bit)))
                continue;
            if (!categories.empty())
                categories += ",";
            categories += CategoryName(1u << bit);
        }
        PrintOut(plugins.GetEntryName(i) + "\t" + FromUtf16(fn->Get_ShortSite()) + "\t" +
                 FromUtf16(fn->Get_PluginVersion()) + "\t" + categories + "\n");
    }
    return kExitOk;
}
