#pragma once
// The built iTunes and Deezer plug-ins, loaded by the plug-in manager from a
// fresh plug-in folder, fetching through the host's own fetch from the
// loopback fake of both services, with a disk cache of their own.

#include "net/HttpTransport.h"
#include "plugin_host/PluginManager.h"
#include "tests/unit/sources/PluginCalls.h"
#include "plugin_host/SettingsOptions.h"
#include "plugins/common/SourceText.h"
#include "settings/Settings.h"
#include "tests/support/TempDir.h"
#include "tests/unit/sources/FakeStores.h"
#include "tests/unit/sources/StoreFixtures.h"

#include <wx/filefn.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using StoreHit = FoundHit;

class StoresLoopback : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(wxMkdir(plugins));
        ASSERT_TRUE(wxCopyFile(ITUNES_LIBRARY, plugins + "iTunes.so"));
        ASSERT_TRUE(wxCopyFile(DEEZER_LIBRARY, plugins + "Deezer.so"));
        net::InitTransport();
        SetFetchOptionsSource(FetchOptionsOf(settings));
        manager = std::make_unique<PluginManager>(plugins, PluginsEnabledIn(settings));
        itunes = manager->FindBySite("iTunes");
        deezer = manager->FindBySite("Deezer");
        ASSERT_NE(itunes, nullptr);
        ASSERT_NE(deezer, nullptr);
    }
    static std::vector<FoundHit> Search(PluginFunctions* fn, const char16_t* title, uint32_t category)
    {
        return SearchAll(fn, title, category);
    }
    void TearDown() override
    {
        manager.reset();
        SetFetchOptionsSource(nullptr);
    }

    // Downloads part Front of hit index; the saved bytes, "" when it failed.
    std::string Download(PluginFunctions* fn, uint32_t index)
    {
        const std::string dest = std::string(dir.File("cover.jpg").utf8_str());
        std::remove(dest.c_str());
        const std::u16string dest16(dest.begin(), dest.end());
        if (!fn->Download(index, SF_PART_FRONT, u"cover", dest16.c_str()))
            return std::string();
        return ReadFileBytes(dest);
    }
    // The preview of hit index's front; its bytes, "" when none came.
    static std::string Preview(PluginFunctions* fn, uint32_t index)
    {
        const char16_t* path = fn->Download_Preview(index, SF_PART_FRONT, u"cover");
        return path && *path ? ReadFileBytes(sources::Utf16ToUtf8(path)) : std::string();
    }

    TempDir dir;
    wxString plugins = dir.File("Plugins/");
    ScopedEnv noProxy{"http_proxy"}, noProxyUpper{"HTTP_PROXY"};
    // Each test its own cache: nothing kept by another test answers here.
    ScopedEnv cacheHome{"XDG_CACHE_HOME", dir.File("cache")};
    ScopedEnv noCountry{"ITUNES_COUNTRY"}, noLanguage{"SLEEVEFIND_LANGUAGE"};
    Settings settings{Settings::Program::Searcher, dir.Path()};
    FakeStores fake;
    ScopedEnv itunesUrl{"ITUNES_SEARCH_URL", wxString(fake.ITunesEndpoint())};
    ScopedEnv deezerUrl{"DEEZER_API_URL", wxString(fake.DeezerBase())};
    std::unique_ptr<PluginManager> manager;
    PluginFunctions* itunes = nullptr;
    PluginFunctions* deezer = nullptr;
};
