#pragma once
// Answers in the shapes the services really send, with made-up content:
// MusicBrainz release searches (JSON) of the years whose shapes differ, the
// Cover Art Archive's release listings (index.json) as each of its indexers
// wrote them, and MediaWiki query answers with page images in both
// "formatversion" forms. Where each shape was seen is said at each fixture.
//
// "{CAA}" stands for the archive's address (https://coverartarchive.org/, or
// http:// in older listings) and "{IMG}" for the wiki's upload server: the
// tests put the loopback fake's addresses there.

#include <string>

namespace fixtures {

// MBIDs of the search answer, in its order.
constexpr const char* kZandrils = "4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01";
constexpr const char* kZandrilsKestrel = "5b9c4c1f-2d20-4e6f-8b4f-3a5e7d9c2b05";
constexpr const char* kQuorvexLive = "7d0c2e11-5b6a-4c3d-8e9f-0a1b2c3d4e02";
constexpr const char* kNoArt = "b1e2c3d4-0000-4aaa-8bbb-ccccdddd0003";
constexpr const char* kNoUsableArt = "c2d3e4f5-1111-4bbb-9ccc-dddd0eee0004";

// The release search as the search service writes it today: the release
// list of metabrainz/mb-solr (src/test/resources/.../release-list.json),
// its fields as metabrainz/sir (sir/wscompat/convert.py) fills them: keys
// only where there is data ("joinphrase", "disambiguation", a label's
// "catalog-number"), "count" the number of media, media with their ids.
// Two releases read the same but for their labels (reissues do).
inline std::string ReleaseSearch()
{
    return R"js({
  "created": "2026-12-15T08:00:00.123Z",
  "count": 7,
  "offset": 0,
  "releases": [
    {
      "id": "4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01",
      "score": 100,
      "count": 2,
      "title": "Quorvex Dawn",
      "status": "Official",
      "packaging": "Jewel Case",
      "status-id": "4e304316-386d-3409-af2e-78857eec5cfe",
      "text-representation": {"language": "eng", "script": "Latn"},
      "artist-credit": [
        {"name": "The Zandrils", "artist": {"id": "0e1f2a3b-4c5d-4e6f-8a9b-0c1d2e3f4a5b", "name": "The Zandrils", "sort-name": "Zandrils, The"}}
      ],
      "release-group": {"id": "9f8e7d6c-5b4a-4392-8170-6f5e4d3c2b1a", "type-id": "f529b476-6e62-324f-b0aa-1f3e33d313fc", "primary-type": "Album", "title": "Quorvex Dawn"},
      "date": "1999-05-17",
      "country": "GB",
      "release-events": [{"date": "1999-05-17", "area": {"id": "8a754a16-0027-3a29-b6d7-2b40ea0481ed", "name": "United Kingdom", "sort-name": "United Kingdom", "iso-3166-1-codes": ["GB"]}}],
      "barcode": "5012345678900",
      "label-info": [{"catalog-number": "ZAN 001", "label": {"id": "1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d", "name": "Brindle Records"}}],
      "track-count": 19,
      "media": [{"id": "aa000001-0000-4000-8000-000000000001", "format": "CD", "disc-count": 1, "track-count": 11},
                {"id": "aa000001-0000-4000-8000-000000000002", "format": "CD", "disc-count": 1, "track-count": 8}]
    },
    {
      "id": "not-an-mbid/../../admin",
      "score": 97,
      "title": "Broken Id",
      "artist-credit": [{"name": "Nobody", "artist": {"id": "1e1f2a3b-4c5d-4e6f-8a9b-0c1d2e3f4a5b", "name": "Nobody"}}]
    },
    {
      "id": "5b9c4c1f-2d20-4e6f-8b4f-3a5e7d9c2b05",
      "score": 96,
      "count": 2,
      "title": "Quorvex Dawn",
      "status": "Official",
      "artist-credit": [
        {"name": "The Zandrils", "artist": {"id": "0e1f2a3b-4c5d-4e6f-8a9b-0c1d2e3f4a5b", "name": "The Zandrils", "sort-name": "Zandrils, The"}}
      ],
      "date": "1999-05-17",
      "country": "GB",
      "barcode": "",
      "label-info": [{"catalog-number": "KES 7", "label": {"id": "2a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d", "name": "Kestrel Music"}},
                     {"label": {"id": "3a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d", "name": "Brindle Records"}}],
      "track-count": 19,
      "media": [{"id": "aa000002-0000-4000-8000-000000000001", "format": "CD", "disc-count": 1, "track-count": 11},
                {"id": "aa000002-0000-4000-8000-000000000002", "format": "CD", "disc-count": 1, "track-count": 8}]
    },
    {
      "id": "7d0c2e11-5b6a-4c3d-8e9f-0a1b2c3d4e02",
      "score": 95,
      "count": 3,
      "title": "Quorvex Live in Zürich",
      "status": "Official",
      "artist-credit": [
        {"name": "The Zandrils", "joinphrase": " & ", "artist": {"id": "0e1f2a3b-4c5d-4e6f-8a9b-0c1d2e3f4a5b", "name": "The Zandrils"}},
        {"name": "Mira Ostveld", "artist": {"id": "2b3c4d5e-6f7a-4b8c-9d0e-1f2a3b4c5d6e", "name": "Mira Ostveld"}}
      ],
      "date": "2004",
      "track-count": 20,
      "media": [{"id": "aa000003-0000-4000-8000-000000000001", "format": "CD", "disc-count": 1, "track-count": 9},
                {"id": "aa000003-0000-4000-8000-000000000002", "format": "CD", "disc-count": 1, "track-count": 8},
                {"id": "aa000003-0000-4000-8000-000000000003", "format": "DVD-Video", "disc-count": 1, "track-count": 3}]
    },
    {
      "id": "b1e2c3d4-0000-4aaa-8bbb-ccccdddd0003",
      "score": 90,
      "count": 1,
      "title": "Quorvex (Demo)",
      "artist-credit": [{"name": "The Zandrils", "artist": {"id": "0e1f2a3b-4c5d-4e6f-8a9b-0c1d2e3f4a5b", "name": "The Zandrils"}}],
      "country": "XW",
      "media": [{"id": "aa000004-0000-4000-8000-000000000001", "format": "Digital Media", "disc-count": 0, "track-count": 4}]
    },
    {
      "id": "c2d3e4f5-1111-4bbb-9ccc-dddd0eee0004",
      "score": 88,
      "count": 1,
      "title": "Quorvex Singles",
      "media": [{"id": "aa000005-0000-4000-8000-000000000001", "disc-count": 0, "track-count": 2}]
    },
    {
      "id": "4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01",
      "score": 80,
      "count": 2,
      "title": "Quorvex Dawn"
    }
  ]
})js";
}

// The shapes of earlier years. "score" as text: the search server before
// June 2018 (metabrainz/search-server, commit 1cc9d5d changed its tests
// from "score":"100" to "score":100). Credits with only the artist's name:
// sir between October 2017 and March 2019 (commits 58487f1 and d3e12fa).
// An empty barcode is "" (sir writes it when it is not NULL).
inline std::string ReleaseSearchOfOlderYears()
{
    return R"js({"created":"2018-01-09T10:21:32.018Z","count":3,"offset":0,"releases":[
{"id":"d1e2f3a4-b5c6-4d7e-8f9a-0b1c2d3e4f01","score":"100","count":1,"title":"Nightglass","status":"Official",
 "artist-credit":[{"artist":{"id":"3c4d5e6f-7a8b-4c9d-0e1f-2a3b4c5d6e7f","name":"Pale Static","sort-name":"Pale Static"},"joinphrase":" feat. "},
                  {"artist":{"id":"4d5e6f7a-8b9c-4d0e-1f2a-3b4c5d6e7f8a","name":"Zoë Marrow","sort-name":"Marrow, Zoë"}}],
 "date":"2015-09-18","country":"DE","barcode":"","track-count":10,
 "media":[{"format":"CD","disc-count":1,"track-count":10}]},
{"id":"d1e2f3a4-b5c6-4d7e-8f9a-0b1c2d3e4f02","score":"98","count":1,"title":"Nightglass","status":"Official",
 "disambiguation":"club edition",
 "artist-credit":[{"artist":{"id":"3c4d5e6f-7a8b-4c9d-0e1f-2a3b4c5d6e7f","name":"Pale Static","sort-name":"Pale Static"},"joinphrase":" feat. "},
                  {"artist":{"id":"4d5e6f7a-8b9c-4d0e-1f2a-3b4c5d6e7f8a","name":"Zoë Marrow","sort-name":"Marrow, Zoë"}}],
 "date":"2015-09-18","country":"DE","track-count":10,
 "media":[{"format":"CD","disc-count":1,"track-count":10}]},
{"id":"d1e2f3a4-b5c6-4d7e-8f9a-0b1c2d3e4f03","score":"71","count":1,"title":"Nightglass Remixes",
 "artist-credit":[{"artist":{"id":"3c4d5e6f-7a8b-4c9d-0e1f-2a3b4c5d6e7f","name":"Pale Static","sort-name":"Pale Static"}}],
 "date":"2016","track-count":6,"media":[{"format":"12\" Vinyl","disc-count":1,"track-count":6}]}
]})js";
}

// A listing as the archive's indexer writes it since March 2024
// (metabrainz/artwork-indexer, handlers_base.py; its tests/test_caa.py):
// https addresses, "id" and "edit" as numbers, all five thumbnails, keys
// sorted, Python's separators. The originals keep their own suffix (a PNG
// back); thumbnails are always JPEG. Disc images carry their number in the
// comment, out of listing order, and one names a third disc the two-disc
// release does not have; one booklet page is also the front. Comments are
// free text (the indexer's tests use "❇"): no recording shows how users
// number discs, so these wordings are our guesses.
inline std::string ListingOfToday()
{
    return R"js({"images": [{"approved": true, "back": false, "comment": "", "edit": 101, "front": true, "id": 1001, "image": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1001.jpg", "thumbnails": {"1200": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1001-1200.jpg", "250": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1001-250.jpg", "500": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1001-500.jpg", "large": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1001-500.jpg", "small": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1001-250.jpg"}, "types": ["Front"]}, {"approved": true, "back": true, "comment": "", "edit": 102, "front": false, "id": 1002, "image": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1002.png", "thumbnails": {"1200": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1002-1200.jpg", "250": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1002-250.jpg", "500": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1002-500.jpg", "large": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1002-500.jpg", "small": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1002-250.jpg"}, "types": ["Back", "Spine"]}, {"approved": true, "back": false, "comment": "Disc 2", "edit": 103, "front": false, "id": 1003, "image": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1003.jpg", "thumbnails": {"1200": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1003-1200.jpg", "250": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1003-250.jpg", "500": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1003-500.jpg", "large": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1003-500.jpg", "small": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1003-250.jpg"}, "types": ["Medium"]}, {"approved": true, "back": false, "comment": "Disc 3 (bonus)", "edit": 104, "front": false, "id": 1004, "image": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1004.jpg", "thumbnails": {"1200": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1004-1200.jpg", "250": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1004-250.jpg", "500": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1004-500.jpg", "large": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1004-500.jpg", "small": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1004-250.jpg"}, "types": ["Medium"]}, {"approved": true, "back": false, "comment": "CD1", "edit": 105, "front": false, "id": 1005, "image": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1005.jpg", "thumbnails": {"1200": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1005-1200.jpg", "250": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1005-250.jpg", "500": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1005-500.jpg", "large": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1005-500.jpg", "small": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1005-250.jpg"}, "types": ["Medium"]}, {"approved": true, "back": false, "comment": "", "edit": 106, "front": false, "id": 1006, "image": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1006.jpg", "thumbnails": {"1200": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1006-1200.jpg", "250": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1006-250.jpg", "500": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1006-500.jpg", "large": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1006-500.jpg", "small": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1006-250.jpg"}, "types": ["Booklet", "Front"]}, {"approved": true, "back": false, "comment": "pages 2-3", "edit": 107, "front": false, "id": 1007, "image": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1007.jpg", "thumbnails": {"1200": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1007-1200.jpg", "250": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1007-250.jpg", "500": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1007-500.jpg", "large": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1007-500.jpg", "small": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1007-250.jpg"}, "types": ["Booklet"]}, {"approved": true, "back": false, "comment": "", "edit": 108, "front": false, "id": 1008, "image": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1008.jpg", "thumbnails": {"1200": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1008-1200.jpg", "250": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1008-250.jpg", "500": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1008-500.jpg", "large": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1008-500.jpg", "small": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1008-250.jpg"}, "types": ["Tray"]}, {"approved": true, "back": false, "comment": "", "edit": 109, "front": false, "id": 1009, "image": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1009.jpg", "thumbnails": {"1200": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1009-1200.jpg", "250": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1009-250.jpg", "500": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1009-500.jpg", "large": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1009-500.jpg", "small": "{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/1009-250.jpg"}, "types": ["Obi"]}], "release": "https://musicbrainz.org/release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01"})js";
}

// The same release under its other label, indexed by the Perl indexer
// after February 2018 (metabrainz/CAA-indexer, Index.pm; a recording in
// metabrainz/picard test/coverart/test_providers_caa.py): http addresses,
// "id" as text, all five thumbnails, compact sorted JSON. A booklet scanned
// as a PDF: its thumbnails are JPEGs. The disc has no number in its comment.
inline std::string ListingOf2019()
{
    return R"js({"images":[{"approved":true,"back":false,"comment":"","edit":48817,"front":true,"id":"2001","image":"{CAA}release/5b9c4c1f-2d20-4e6f-8b4f-3a5e7d9c2b05/2001.jpg","thumbnails":{"1200":"{CAA}release/5b9c4c1f-2d20-4e6f-8b4f-3a5e7d9c2b05/2001-1200.jpg","250":"{CAA}release/5b9c4c1f-2d20-4e6f-8b4f-3a5e7d9c2b05/2001-250.jpg","500":"{CAA}release/5b9c4c1f-2d20-4e6f-8b4f-3a5e7d9c2b05/2001-500.jpg","large":"{CAA}release/5b9c4c1f-2d20-4e6f-8b4f-3a5e7d9c2b05/2001-500.jpg","small":"{CAA}release/5b9c4c1f-2d20-4e6f-8b4f-3a5e7d9c2b05/2001-250.jpg"},"types":["Front"]},{"approved":true,"back":false,"comment":"booklet","edit":48818,"front":false,"id":"2002","image":"{CAA}release/5b9c4c1f-2d20-4e6f-8b4f-3a5e7d9c2b05/2002.pdf","thumbnails":{"1200":"{CAA}release/5b9c4c1f-2d20-4e6f-8b4f-3a5e7d9c2b05/2002-1200.jpg","250":"{CAA}release/5b9c4c1f-2d20-4e6f-8b4f-3a5e7d9c2b05/2002-250.jpg","500":"{CAA}release/5b9c4c1f-2d20-4e6f-8b4f-3a5e7d9c2b05/2002-500.jpg","large":"{CAA}release/5b9c4c1f-2d20-4e6f-8b4f-3a5e7d9c2b05/2002-500.jpg","small":"{CAA}release/5b9c4c1f-2d20-4e6f-8b4f-3a5e7d9c2b05/2002-250.jpg"},"types":["Booklet"]},{"approved":true,"back":false,"comment":"","edit":48819,"front":false,"id":"2003","image":"{CAA}release/5b9c4c1f-2d20-4e6f-8b4f-3a5e7d9c2b05/2003.jpg","thumbnails":{"1200":"{CAA}release/5b9c4c1f-2d20-4e6f-8b4f-3a5e7d9c2b05/2003-1200.jpg","250":"{CAA}release/5b9c4c1f-2d20-4e6f-8b4f-3a5e7d9c2b05/2003-250.jpg","500":"{CAA}release/5b9c4c1f-2d20-4e6f-8b4f-3a5e7d9c2b05/2003-500.jpg","large":"{CAA}release/5b9c4c1f-2d20-4e6f-8b4f-3a5e7d9c2b05/2003-500.jpg","small":"{CAA}release/5b9c4c1f-2d20-4e6f-8b4f-3a5e7d9c2b05/2003-250.jpg"},"types":["Medium"]}],"release":"https://musicbrainz.org/release/5b9c4c1f-2d20-4e6f-8b4f-3a5e7d9c2b05"})js";
}

// A listing the Perl indexer wrote between July 2014 and February 2018
// (CAA-indexer history: the original's own suffix since 2013-07, "release"
// over https since 2014-07, only "small" and "large" thumbnails before
// 2018-02; "id" as text, recorded in mannuelf/mannuelferreira.com_nextjs
// pages/test.js). A PNG front with a second front after it.
inline std::string ListingOf2016()
{
    return R"js({"images":[{"approved":true,"back":false,"comment":"","edit":31207,"front":true,"id":"3001","image":"{CAA}release/7d0c2e11-5b6a-4c3d-8e9f-0a1b2c3d4e02/3001.png","thumbnails":{"large":"{CAA}release/7d0c2e11-5b6a-4c3d-8e9f-0a1b2c3d4e02/3001-500.jpg","small":"{CAA}release/7d0c2e11-5b6a-4c3d-8e9f-0a1b2c3d4e02/3001-250.jpg"},"types":["Front"]},{"approved":true,"back":false,"comment":"alternative","edit":31208,"front":false,"id":"3002","image":"{CAA}release/7d0c2e11-5b6a-4c3d-8e9f-0a1b2c3d4e02/3002.jpg","thumbnails":{"large":"{CAA}release/7d0c2e11-5b6a-4c3d-8e9f-0a1b2c3d4e02/3002-500.jpg","small":"{CAA}release/7d0c2e11-5b6a-4c3d-8e9f-0a1b2c3d4e02/3002-250.jpg"},"types":["Front"]}],"release":"https://musicbrainz.org/release/7d0c2e11-5b6a-4c3d-8e9f-0a1b2c3d4e02"})js";
}

// One the Perl indexer wrote before July 2013, when every original was
// named ".jpg" whatever it was (CAA-indexer commit 1f52ee5, MBS-6569): this
// booklet is a PDF (the fake stores it so). "release" over http.
inline std::string ListingOf2012()
{
    return R"js({"images":[{"approved":true,"back":false,"comment":"","edit":8801,"front":true,"id":"6000","image":"{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/6000.jpg","thumbnails":{"large":"{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/6000-500.jpg","small":"{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/6000-250.jpg"},"types":["Front"]},{"approved":true,"back":false,"comment":"","edit":8802,"front":false,"id":"6001","image":"{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/6001.jpg","thumbnails":{"large":"{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/6001-500.jpg","small":"{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/6001-250.jpg"},"types":["Booklet"]},{"approved":true,"back":true,"comment":"","edit":8803,"front":false,"id":"6002","image":"{CAA}release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01/6002.jpg","thumbnails":{},"types":["Back"]}],"release":"http://musicbrainz.org/release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01"})js";
}

// One the Perl indexer wrote before July 2014 ("release" over http; old
// revisions of the archive's API page, "id":"829521842"): only types the
// program has no part for.
inline std::string ListingOf2013()
{
    return R"js({"images":[{"approved":true,"back":false,"comment":"","edit":17462565,"front":false,"id":"4001","image":"{CAA}release/c2d3e4f5-1111-4bbb-9ccc-dddd0eee0004/4001.jpg","thumbnails":{"large":"{CAA}release/c2d3e4f5-1111-4bbb-9ccc-dddd0eee0004/4001-500.jpg","small":"{CAA}release/c2d3e4f5-1111-4bbb-9ccc-dddd0eee0004/4001-250.jpg"},"types":["Sticker"]},{"approved":true,"back":false,"comment":"","edit":17462566,"front":false,"id":"4002","image":"{CAA}release/c2d3e4f5-1111-4bbb-9ccc-dddd0eee0004/4002.jpg","thumbnails":{"large":"{CAA}release/c2d3e4f5-1111-4bbb-9ccc-dddd0eee0004/4002-500.jpg","small":"{CAA}release/c2d3e4f5-1111-4bbb-9ccc-dddd0eee0004/4002-250.jpg"},"types":["Matrix/Runout"]}],"release":"http://musicbrainz.org/release/c2d3e4f5-1111-4bbb-9ccc-dddd0eee0004"})js";
}

// generator=search with prop=pageimages, formatversion=2: "pages" is an
// array in page-id order and "index" the place in the search (mediawiki
// includes/Api/ApiQuerySearch.php); "continue" while more results wait
// (ApiContinuationManager.php); "thumbnail" and "original" as PageImages
// writes them (ApiQueryPageImages.php). A thumbnail no smaller than asked
// is the original itself (PageImages' fileIsSource). A PNG-only picture; an
// SVG drawing, whose thumbnail is a PNG (mediawiki FileTest.php: ".svg.png").
// The query string on one thumbnail is not in any recording we found: it is
// here so that a query never decides what a file is.
inline std::string WikiAnswerV2()
{
    return R"js({
  "batchcomplete": true,
  "continue": {"gsroffset": 20, "continue": "gsroffset||"},
  "query": {
    "pages": [
      {"pageid": 1201, "ns": 0, "title": "Starfall Rally (2003 video game)", "index": 2,
       "thumbnail": {"source": "{IMG}wikipedia/en/5/5c/Starfall_Rally.png", "width": 256, "height": 360},
       "original": {"source": "{IMG}wikipedia/en/5/5c/Starfall_Rally.png", "width": 256, "height": 360}},
      {"pageid": 1533, "ns": 0, "title": "Starfall", "index": 1,
       "thumbnail": {"source": "{IMG}wikipedia/en/thumb/1/1a/Starfall_cover.jpg/500px-Starfall_cover.jpg?20190412083211", "width": 500, "height": 708},
       "original": {"source": "{IMG}wikipedia/en/1/1a/Starfall_cover.jpg", "width": 1200, "height": 1700}},
      {"pageid": 1740, "ns": 0, "title": "Starfall Tactics", "index": 3},
      {"pageid": 2046, "ns": 0, "title": "Starfall: Dämmerung", "index": 4,
       "thumbnail": {"source": "{IMG}wikipedia/commons/thumb/d/d4/Starfall_D%C3%A4mmerung_logo.svg/500px-Starfall_D%C3%A4mmerung_logo.svg.png", "width": 500, "height": 250},
       "original": {"source": "{IMG}wikipedia/commons/d/d4/Starfall_D%C3%A4mmerung_logo.svg", "width": 800, "height": 400}}
    ]
  }
})js";
}

// The same search in formatversion=1: "pages" is an object keyed by page
// id, "batchcomplete" an empty text (ApiQuery.php; recorded in
// hbz/lobid-organisations#321).
inline std::string WikiAnswerV1()
{
    return R"js({"batchcomplete":"","continue":{"gsroffset":20,"continue":"gsroffset||"},"query":{"pages":{
"1201":{"pageid":1201,"ns":0,"title":"Starfall Rally (2003 video game)","index":2,"thumbnail":{"source":"{IMG}wikipedia/en/5/5c/Starfall_Rally.png","width":256,"height":360},"original":{"source":"{IMG}wikipedia/en/5/5c/Starfall_Rally.png","width":256,"height":360}},
"1533":{"pageid":1533,"ns":0,"title":"Starfall","index":1,"thumbnail":{"source":"{IMG}wikipedia/en/thumb/1/1a/Starfall_cover.jpg/500px-Starfall_cover.jpg?20190412083211","width":500,"height":708},"original":{"source":"{IMG}wikipedia/en/1/1a/Starfall_cover.jpg","width":1200,"height":1700}},
"1740":{"pageid":1740,"ns":0,"title":"Starfall Tactics","index":3},
"2046":{"pageid":2046,"ns":0,"title":"Starfall: D\u00e4mmerung","index":4,"thumbnail":{"source":"{IMG}wikipedia/commons/thumb/d/d4/Starfall_D%C3%A4mmerung_logo.svg/500px-Starfall_D%C3%A4mmerung_logo.svg.png","width":500,"height":250},"original":{"source":"{IMG}wikipedia/commons/d/d4/Starfall_D%C3%A4mmerung_logo.svg","width":800,"height":400}}}}})js";
}

// A search without results: no "query" at all (ApiQuery.php adds "pages"
// only when there are some).
inline std::string WikiAnswerEmpty()
{
    return R"js({"batchcomplete": true})js";
}

// One game whose article names its platform only as "PS2".
inline std::string WikiAnswerPs2()
{
    return R"js({"batchcomplete": true, "query": {"pages": [
      {"pageid": 3310, "ns": 0, "title": "Neon Harbor (video game)", "index": 1,
       "thumbnail": {"source": "{IMG}wikipedia/en/thumb/7/7e/Neon_Harbor.jpg/500px-Neon_Harbor.jpg", "width": 500, "height": 714},
       "original": {"source": "{IMG}wikipedia/en/7/7e/Neon_Harbor.jpg", "width": 560, "height": 800}}]}})js";
}

// What a proxy or an overloaded front end sends instead of JSON.
inline std::string HtmlErrorPage()
{
    return "<!DOCTYPE html>\n<html><head><title>503 Service Unavailable</title></head>"
           "<body><h1>Service Unavailable</h1><p>Please try again later.</p></body></html>\n";
}

// s with every "{CAA}" replaced by caa and every "{IMG}" by img.
inline std::string WithAddresses(std::string s, const std::string& caa, const std::string& img)
{
    for (std::size_t p; (p = s.find("{CAA}")) != std::string::npos;)
        s.replace(p, 5, caa);
    for (std::size_t p; (p = s.find("{IMG}")) != std::string::npos;)
        s.replace(p, 5, img);
    return s;
}

} // namespace fixtures
