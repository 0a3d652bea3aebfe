#pragma once
// The built MusicBrainz and Wikipedia plug-ins, loaded by the plug-in manager
// from a fresh plug-in folder, fetching through the host's own fetch from
// loopback fakes of the services.

#include "net/HttpTransport.h"
#include "plugin_host/PluginManager.h"
#include "tests/unit/sources/PluginCalls.h"
#include "plugin_host/SettingsOptions.h"
#include "settings/Settings.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TempDir.h"
#include "tests/unit/sources/FakeServices.h"
#include "tests/unit/sources/Fixtures.h"

#include <wx/filefn.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class SourcesLoopback : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(wxMkdir(plugins));
        ASSERT_TRUE(wxCopyFile(MUSICBRAINZ_LIBRARY, plugins + "MusicBrainz.so"));
        ASSERT_TRUE(wxCopyFile(WIKIPEDIA_LIBRARY, plugins + "Wikipedia.so"));
        // As the programs do at start: loading the transport on the first
        // fetch would come after the plug-in's spacing and shorten a gap.
        net::InitTransport();
        SetFetchOptionsSource(FetchOptionsOf(settings));
        manager = std::make_unique<PluginManager>(plugins, PluginsEnabledIn(settings));
        musicBrainz = manager->FindBySite("MusicBrainz");
        wikipedia = manager->FindBySite("Wikipedia");
        ASSERT_NE(musicBrainz, nullptr);
        ASSERT_NE(wikipedia, nullptr);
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

    static bool Exists(const std::string& path) { return wxFileExists(wxString::FromUTF8(path.c_str())); }

    std::string Here(const std::string& body) const { return fake.Here(body); }
    // The four listings of the search fixture's releases; the fifth has none.
    void ServeListings()
    {
        fake.SetSearchAnswer(fixtures::ReleaseSearch());
        fake.SetListing(fixtures::kZandrils, Here(fixtures::ListingOfToday()));
        fake.SetListing(fixtures::kZandrilsKestrel, Here(fixtures::ListingOf2019()));
        fake.SetListing(fixtures::kQuorvexLive, Here(fixtures::ListingOf2016()));
        fake.SetListing(fixtures::kNoUsableArt, Here(fixtures::ListingOf2013()));
    }

    TempDir dir;
    wxString plugins = dir.File("Plugins/");
    // The host's fetch takes the proxy from the settings; none here.
    ScopedEnv noProxy{"http_proxy"}, noProxyUpper{"HTTP_PROXY"};
    Settings settings{Settings::Program::Searcher, dir.Path()};
    FakeServices fake;
    ScopedEnv musicBrainzUrl{"MUSICBRAINZ_API_URL", wxString(fake.MusicBrainzBase())};
    ScopedEnv coverArtUrl{"COVERARTARCHIVE_URL", wxString(fake.CoverArtBase())};
    ScopedEnv wikipediaUrl{"WIKIPEDIA_API_URL", wxString(fake.WikipediaApi())};
    std::unique_ptr<PluginManager> manager;
    PluginFunctions* musicBrainz = nullptr;
    PluginFunctions* wikipedia = nullptr;
};
