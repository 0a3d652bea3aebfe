#pragma once
// Answers shaped like the services' documented ones: the MusicBrainz release
// search (JSON), Cover Art Archive release listings, and MediaWiki query
// answers with page images in both "formatversion" forms. "{IMG}" in a
// listing stands for the image server's base address.

#include <string>

namespace fixtures {

// MBIDs of the search answer, in its order.
constexpr const char* kZandrils = "4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01";
constexpr const char* kQuorvexLive = "7d0c2e11-5b6a-4c3d-8e9f-0a1b2c3d4e02";
constexpr const char* kNoArt = "b1e2c3d4-0000-4aaa-8bbb-ccccdddd0003";
constexpr const char* kNoUsableArt = "c2d3e4f5-1111-4bbb-9ccc-dddd0eee0004";

inline std::string ReleaseSearch()
{
    return R"js({
  "created": "2026-12-15T08:00:00.000Z",
  "count": 6,
  "offset": 0,
  "releases": [
    {
      "id": "4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01",
      "score": 100,
      "status-id": "4e304316-386d-3409-af2e-78857eec5cfe",
      "count": 1,
      "title": "Quorvex Dawn",
      "status": "Official",
      "text-representation": {"language": "eng", "script": "Latn"},
      "artist-credit": [
        {"name": "The Zandrils", "artist": {"id": "0e1f2a3b-4c5d-4e6f-8a9b-0c1d2e3f4a5b", "name": "The Zandrils", "sort-name": "Zandrils, The"}}
      ],
      "release-group": {"id": "9f8e7d6c-5b4a-4392-8170-6f5e4d3c2b1a", "type-id": "f529b476-6e62-324f-b0aa-1f3e33d313fc", "primary-type": "Album", "title": "Quorvex Dawn"},
      "date": "1999-05-17",
      "country": "GB",
      "release-events": [{"date": "1999-05-17", "area": {"id": "8a754a16-0027-3a29-b6d7-2b40ea0481ed", "name": "United Kingdom", "iso-3166-1-codes": ["GB"]}}],
      "barcode": "5012345678900",
      "label-info": [{"catalog-number": "ZAN 001", "label": {"id": "1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d", "name": "Brindle Records"}}],
      "track-count": 11,
      "media": [{"format": "CD", "disc-count": 1, "track-count": 11}]
    },
    {
      "id": "not-an-mbid/../../admin",
      "score": 97,
      "title": "Broken Id",
      "artist-credit": [{"name": "Nobody"}]
    },
    {
      "id": "7d0c2e11-5b6a-4c3d-8e9f-0a1b2c3d4e02",
      "score": 95,
      "title": "Quorvex Live in Zürich",
      "status": "Official",
      "artist-credit": [
        {"name": "The Zandrils", "joinphrase": " & ", "artist": {"id": "0e1f2a3b-4c5d-4e6f-8a9b-0c1d2e3f4a5b", "name": "The Zandrils"}},
        {"name": "Mira Ostveld", "artist": {"id": "2b3c4d5e-6f7a-4b8c-9d0e-1f2a3b4c5d6e", "name": "Mira Ostveld"}}
      ],
      "date": "2004",
      "media": [{"format": "CD", "track-count": 9}, {"format": "CD", "track-count": 8}, {"format": "DVD-Video", "track-count": 3}]
    },
    {
      "id": "b1e2c3d4-0000-4aaa-8bbb-ccccdddd0003",
      "score": 90,
      "title": "Quorvex (Demo)",
      "artist-credit": [{"name": "The Zandrils"}],
      "country": "XW",
      "media": [{"format": "Digital Media", "track-count": 4}]
    },
    {
      "id": "c2d3e4f5-1111-4bbb-9ccc-dddd0eee0004",
      "score": 88,
      "title": "Quorvex Singles",
      "media": []
    },
    {
      "id": "4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01",
      "score": 80,
      "title": "Quorvex Dawn"
    }
  ]
})js";
}

// Every image type the plug-in maps, and some it does not.
inline std::string FullListing()
{
    return R"js({
  "images": [
    {"approved": true, "back": false, "comment": "", "edit": 1001, "front": true, "id": 11,
     "image": "{IMG}/img/front.jpg",
     "thumbnails": {"250": "{IMG}/img/front-250.jpg", "500": "{IMG}/img/front-500.jpg", "1200": "{IMG}/img/front-1200.jpg", "large": "{IMG}/img/front-500.jpg", "small": "{IMG}/img/front-250.jpg"},
     "types": ["Front"]},
    {"approved": true, "back": true, "comment": "", "edit": 1002, "front": false, "id": "12",
     "image": "{IMG}/img/back.jpg",
     "thumbnails": {"large": "{IMG}/img/back-500.jpg", "small": "{IMG}/img/back-250.jpg"},
     "types": ["Back", "Spine"]},
    {"approved": true, "back": false, "comment": "disc 1", "edit": 1003, "front": false, "id": 13,
     "image": "{IMG}/img/disc1.jpg", "thumbnails": {"500": "{IMG}/img/disc1-500.jpg"}, "types": ["Medium"]},
    {"approved": true, "back": false, "comment": "page 1", "edit": 1004, "front": false, "id": 14,
     "image": "{IMG}/img/booklet1.jpg", "thumbnails": {}, "types": ["Booklet"]},
    {"approved": true, "back": false, "comment": "disc 2", "edit": 1005, "front": false, "id": 15,
     "image": "{IMG}/img/disc2.jpg", "thumbnails": {"500": "{IMG}/img/disc2-500.jpg"}, "types": ["Medium"]},
    {"approved": true, "back": false, "comment": "page 2", "edit": 1006, "front": false, "id": 16,
     "image": "{IMG}/img/booklet2.jpg", "thumbnails": {}, "types": ["Booklet"]},
    {"approved": true, "back": false, "comment": "", "edit": 1007, "front": false, "id": 17,
     "image": "{IMG}/img/tray.jpg", "thumbnails": {"500": "{IMG}/img/tray-500.jpg"}, "types": ["Tray"]},
    {"approved": true, "back": false, "comment": "", "edit": 1008, "front": false, "id": 18,
     "image": "{IMG}/img/obi.jpg", "thumbnails": {}, "types": ["Obi"]},
    {"approved": true, "back": false, "comment": "disc 3", "edit": 1009, "front": false, "id": 19,
     "image": "{IMG}/img/disc3.jpg", "thumbnails": {}, "types": ["Medium"]},
    {"approved": true, "back": false, "comment": "disc 4", "edit": 1010, "front": false, "id": 20,
     "image": "{IMG}/img/disc4.jpg", "thumbnails": {}, "types": ["Medium"]},
    {"approved": true, "back": false, "comment": "disc 5", "edit": 1011, "front": false, "id": 21,
     "image": "{IMG}/img/disc5.jpg", "thumbnails": {}, "types": ["Medium"]}
  ],
  "release": "https://musicbrainz.org/release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01"
})js";
}

// A front taken from the types alone, and a second front that is ignored.
inline std::string FrontOnlyListing()
{
    return R"js({"images": [
    {"approved": true, "back": false, "comment": "", "edit": 2001, "front": false, "id": 31,
     "image": "{IMG}/img/live.jpg", "thumbnails": {"500": "{IMG}/img/live-500.jpg"}, "types": ["Front"]},
    {"approved": true, "back": false, "comment": "", "edit": 2002, "front": true, "id": 32,
     "image": "{IMG}/img/live-alt.jpg", "thumbnails": {}, "types": ["Front"]}
  ], "release": "https://musicbrainz.org/release/7d0c2e11-5b6a-4c3d-8e9f-0a1b2c3d4e02"})js";
}

// Images, none of them usable.
inline std::string UnusableListing()
{
    return R"js({"images": [
    {"approved": true, "back": false, "front": true, "id": 41, "image": "", "thumbnails": {}, "types": ["Front"]},
    {"approved": true, "back": false, "front": false, "id": 42, "image": "{IMG}/img/sticker.jpg", "thumbnails": {}, "types": ["Sticker"]}
  ], "release": "https://musicbrainz.org/release/c2d3e4f5-1111-4bbb-9ccc-dddd0eee0004"})js";
}

// generator=search with prop=pageimages, formatversion=2: "pages" is an
// array in page-id order; "index" is the place in the search.
inline std::string WikiAnswerV2()
{
    return R"js({
  "batchcomplete": true,
  "continue": {"gsroffset": 20, "continue": "gsroffset||"},
  "query": {
    "pages": [
      {"pageid": 1201, "ns": 0, "title": "Starfall Rally (2003 video game)", "index": 2,
       "original": {"source": "{IMG}/img/rally.png", "width": 256, "height": 360},
       "thumbnail": {"source": "{IMG}/img/rally-256.png", "width": 256, "height": 360}},
      {"pageid": 1533, "ns": 0, "title": "Starfall", "index": 1,
       "original": {"source": "{IMG}/img/starfall.jpg", "width": 1200, "height": 1700},
       "thumbnail": {"source": "{IMG}/img/starfall-500.jpg", "width": 500, "height": 708}},
      {"pageid": 1740, "ns": 0, "title": "Starfall Tactics", "index": 3},
      {"pageid": 2046, "ns": 0, "title": "Starfall: Dämmerung", "index": 4,
       "original": {"source": "{IMG}/img/daemmerung.jpg", "width": 300, "height": 420},
       "thumbnail": {"source": "{IMG}/img/daemmerung.jpg", "width": 300, "height": 420}}
    ]
  }
})js";
}

// The same search in formatversion=1: "pages" is an object keyed by page id.
inline std::string WikiAnswerV1()
{
    return R"js({
  "batchcomplete": "",
  "continue": {"gsroffset": 20, "continue": "gsroffset||"},
  "query": {
    "pages": {
      "1201": {"pageid": 1201, "ns": 0, "title": "Starfall Rally (2003 video game)", "index": 2,
               "original": {"source": "{IMG}/img/rally.png", "width": 256, "height": 360},
               "thumbnail": {"source": "{IMG}/img/rally-256.png", "width": 256, "height": 360}},
      "1533": {"pageid": 1533, "ns": 0, "title": "Starfall", "index": 1,
               "original": {"source": "{IMG}/img/starfall.jpg", "width": 1200, "height": 1700},
               "thumbnail": {"source": "{IMG}/img/starfall-500.jpg", "width": 500, "height": 708}},
      "1740": {"pageid": 1740, "ns": 0, "title": "Starfall Tactics", "index": 3},
      "2046": {"pageid": 2046, "ns": 0, "title": "Starfall: D\u00e4mmerung", "index": 4,
               "original": {"source": "{IMG}/img/daemmerung.jpg", "width": 300, "height": 420},
               "thumbnail": {"source": "{IMG}/img/daemmerung.jpg", "width": 300, "height": 420}}
    }
  }
})js";
}

// A search without results: MediaWiki leaves "query" out.
inline std::string WikiAnswerEmpty()
{
    return R"js({"batchcomplete": true})js";
}

// What a proxy or an overloaded front end sends instead of JSON.
inline std::string HtmlErrorPage()
{
    return "<!DOCTYPE html>\n<html><head><title>503 Service Unavailable</title></head>"
           "<body><h1>Service Unavailable</h1><p>Please try again later.</p></body></html>\n";
}

// s with every "{IMG}" replaced by base.
inline std::string WithImages(std::string s, const std::string& base)
{
    for (std::size_t p; (p = s.find("{IMG}")) != std::string::npos;)
        s.replace(p, 5, base);
    return s;
}

} // namespace fixtures
