#pragma once
// iTunes Search and Deezer answers in the shapes the services really send,
// with made-up artists, albums and films. Where each shape was seen is said
// at each fixture.
//
// "{ART}" stands for the store's artwork server (https://isN-ssl.mzstatic.com/
// image/thumb/) and "{DZ}" for Deezer's image server (https:\/\/
// cdn-images.dzcdn.net\/, slashes escaped as Deezer writes them): the tests
// put the loopback fake's addresses there.

#include <string>
#include <utility>

namespace storefixtures {

// Every shape below in the store's body layout: three newlines, the count
// and the list each on a line of its own after one space, the rows joined
// by ",\n", three newlines at the end. Recorded byte for byte in several
// clients' tests (a PHP test's fixtures recorded from the API in 2026, a
// Swift test comparing the live empty answer, a Kotlin test helper). The
// Kotlin helper joins rows with ", \n"; the demo site answers that way, so
// the reader meets both.
inline std::string StoreBody(int count, const std::string& rows)
{
    return "\n\n\n{\n \"resultCount\":" + std::to_string(count) + ",\n \"results\": [\n" + rows + "]\n}\n\n\n";
}

// The empty answer, exactly as the store sends it.
inline std::string EmptyStoreAnswer()
{
    return StoreBody(0, "");
}

// An album search (media=music&entity=album). Rows as pasted real answers
// show them (a Swift model's comment with a 50-row answer): every key a
// current album row carries, "amgArtistId", "artistViewUrl",
// "contentAdvisoryRating" and "copyright" only sometimes ("Various Artists"
// has no artist page). An artist row first, as album lookups answer (a JS
// test's recorded lookup). A " - Single" suffix (a Go fixture). Artwork
// files named "source", "<n>.jpg" or "cover.jpg" before the size segment.
// A row of before 2016 with the old phobos artwork name (a JS client's
// track.js), which has no "bb" size segment. A quality suffix after the size
// ("100x100bb-85", bendodson/itunes-artwork-finder#1); that it comes with
// ".png" is made up, to see the size segment read whatever the extension. Rows the reader leaves out: one
// sold again under the same collectionId, one without any artwork.
inline std::string AlbumAnswer()
{
    const char* rows[] = {
        R"({"wrapperType":"artist", "artistType":"Artist", "artistName":"The Velvet Marrows", "artistLinkUrl":"https://music.apple.com/us/artist/the-velvet-marrows/9000001?uo=4", "artistId":9000001, "amgArtistId":700001, "primaryGenreName":"Alternative", "primaryGenreId":20})",
        R"({"wrapperType":"collection", "collectionType":"Album", "artistId":9000001, "collectionId":9100001, "amgArtistId":700001, "artistName":"The Velvet Marrows", "collectionName":"Paper Lanterns", "collectionCensoredName":"Paper Lanterns", "artistViewUrl":"https://music.apple.com/us/artist/the-velvet-marrows/9000001?uo=4", "collectionViewUrl":"https://music.apple.com/us/album/paper-lanterns/9100001?uo=4", "artworkUrl60":"{ART}Music123/v4/d3/4e/37/d34e3775-aaaa-bbbb-cccc-000000000001/source/60x60bb.jpg", "artworkUrl100":"{ART}Music123/v4/d3/4e/37/d34e3775-aaaa-bbbb-cccc-000000000001/source/100x100bb.jpg", "collectionPrice":9.99, "collectionExplicitness":"explicit", "contentAdvisoryRating":"Explicit", "trackCount":14, "copyright":"℗ 2008 The Velvet Marrows", "country":"USA", "currency":"USD", "releaseDate":"2008-01-01T08:00:00Z", "primaryGenreName":"Alternative"})",
        R"({"wrapperType":"collection", "collectionType":"Album", "artistId":9000002, "collectionId":9100002, "artistName":"Various Artists", "collectionName":"Winter Harbour Sessions", "collectionCensoredName":"Winter Harbour Sessions", "collectionViewUrl":"https://music.apple.com/us/album/winter-harbour-sessions/9100002?uo=4", "artworkUrl60":"{ART}Music116/v4/aa/bb/cc/aabbcc00-1111-2222-3333-000000000002/181229100723.jpg/60x60bb.jpg", "artworkUrl100":"{ART}Music116/v4/aa/bb/cc/aabbcc00-1111-2222-3333-000000000002/181229100723.jpg/100x100bb.jpg", "collectionExplicitness":"notExplicit", "trackCount":22, "country":"USA", "currency":"USD", "releaseDate":"2011-04-12T07:00:00Z", "primaryGenreName":"Jazz"})",
        R"({"wrapperType":"collection", "collectionType":"Album", "artistId":9000003, "collectionId":9100003, "artistName":"Zoë Ånström", "collectionName":"Lumière - Single", "collectionCensoredName":"Lumière - Single", "artistViewUrl":"https://music.apple.com/us/artist/zo%C3%AB-%C3%A5nstr%C3%B6m/9000003?uo=4", "collectionViewUrl":"https://music.apple.com/us/album/lumi%C3%A8re-single/9100003?uo=4", "artworkUrl60":"{ART}Music221/v4/01/02/03/01020304-4444-5555-6666-000000000003/cover.jpg/60x60bb.jpg", "artworkUrl100":"{ART}Music221/v4/01/02/03/01020304-4444-5555-6666-000000000003/cover.jpg/100x100bb-85.png", "collectionPrice":1.29, "collectionExplicitness":"notExplicit", "trackCount":1, "copyright":"℗ 2024 Ånström Recordings", "country":"USA", "currency":"USD", "releaseDate":"2024-03-08T12:00:00Z", "primaryGenreName":"Pop"})",
        R"({"wrapperType":"collection", "collectionType":"Album", "artistId":9000001, "collectionId":9100001, "artistName":"The Velvet Marrows", "collectionName":"Paper Lanterns", "collectionCensoredName":"Paper Lanterns", "collectionViewUrl":"https://music.apple.com/us/album/paper-lanterns/9100001?uo=4", "artworkUrl100":"{ART}Music123/v4/d3/4e/37/d34e3775-aaaa-bbbb-cccc-000000000001/source/100x100bb.jpg", "trackCount":14, "country":"USA", "currency":"USD", "releaseDate":"2008-01-01T08:00:00Z", "primaryGenreName":"Alternative"})",
        R"({"wrapperType":"collection", "collectionType":"Album", "artistId":9000004, "collectionId":9100004, "artistName":"Harrow Lane", "collectionName":"Tidewater", "collectionCensoredName":"Tidewater", "collectionViewUrl":"http://itunes.apple.com/us/album/tidewater/id9100004?uo=4", "artworkUrl60":"{ART}Music/a1/b2/c3/mzi.dj.pktszsjv.60x60-50.jpg", "artworkUrl100":"{ART}Music/a1/b2/c3/mzi.dj.pktszsjv.100x100-75.jpg", "collectionPrice":9.99, "collectionExplicitness":"notExplicit", "trackCount":10, "country":"USA", "currency":"USD", "primaryGenreName":"Folk"})",
        R"({"wrapperType":"collection", "collectionType":"Album", "artistId":9000005, "collectionId":9100005, "artistName":"Harrow Lane", "collectionName":"Only Sixty", "collectionCensoredName":"Only Sixty", "collectionViewUrl":"https://music.apple.com/us/album/only-sixty/9100005?uo=4", "artworkUrl60":"{ART}Music5/v4/05/05/05/05050505-0000-0000-0000-000000000005/source/60x60bb.jpg", "collectionExplicitness":"notExplicit", "trackCount":3, "country":"USA", "currency":"USD", "releaseDate":"1987-06-01T07:00:00Z", "primaryGenreName":"Folk"})",
        R"({"wrapperType":"collection", "collectionType":"Album", "artistId":9000006, "collectionId":9100006, "artistName":"No Picture", "collectionName":"Blank", "collectionCensoredName":"Blank", "collectionViewUrl":"https://music.apple.com/us/album/blank/9100006?uo=4", "collectionExplicitness":"notExplicit", "trackCount":3, "country":"USA", "currency":"USD", "releaseDate":"2001-01-01T08:00:00Z", "primaryGenreName":"Rock"})",
    };
    std::string joined;
    for (const char* row : rows)
        joined += (joined.empty() ? "" : ",\n") + std::string(row);
    return StoreBody(8, joined);
}

// A film search (media=movie&entity=movie). Rows as pasted real answers show
// them (a documentary's row in a Swift comment, a "leonardo dicaprio" search
// pasted in a client's issue): the title in "trackName", the director as
// "artistName", portrait artwork whose file is a large source with the
// 100x100bb box after it, prices as 19.99000. A film also sold in a bundle
// carries the bundle's collectionId and collectionName (a Swift test). A
// film with "kind":null, as a client's test says video rows now come, whose
// store page is a film's; a row without kind that is no film; a TV episode.
// The bare year "1994" as a release date is made up (every recorded one is
// ISO 8601 with a Z), so that a short date still gives its year.
inline std::string FilmAnswer()
{
    const char* rows[] = {
        R"({"wrapperType":"track", "kind":"feature-movie", "trackId":9200001, "artistName":"Ilse Varga", "trackName":"The Salt Meridian", "trackCensoredName":"The Salt Meridian", "trackViewUrl":"https://itunes.apple.com/us/movie/the-salt-meridian/id9200001?uo=4", "previewUrl":"https://video-ssl.itunes.apple.com/itunes-assets/Video113/v4/aa/bb/cc/mzvf_1.640x354.h264lc.U.p.m4v", "artworkUrl30":"{ART}Video113/v4/58/cd/27/58cd2700-0000-0000-0000-000000000001/pr_source.lsr/30x30bb.jpg", "artworkUrl60":"{ART}Video113/v4/58/cd/27/58cd2700-0000-0000-0000-000000000001/pr_source.lsr/60x60bb.jpg", "artworkUrl100":"{ART}Video113/v4/58/cd/27/58cd2700-0000-0000-0000-000000000001/pr_source.lsr/100x100bb.jpg", "collectionPrice":19.99, "trackPrice":19.99, "collectionHdPrice":19.99000, "trackHdPrice":19.99000, "releaseDate":"2019-07-26T07:00:00Z", "collectionExplicitness":"notExplicit", "trackExplicitness":"notExplicit", "trackTimeMillis":9675000, "country":"USA", "currency":"USD", "primaryGenreName":"Drama", "contentAdvisoryRating":"R", "shortDescription":"A cartographer walks the coast.", "longDescription":"A cartographer walks the coast to map what the sea took."})",
        R"({"wrapperType":"track", "kind":"feature-movie", "collectionId":9300001, "trackId":9200002, "artistName":"Ilse Varga", "collectionName":"Meridian Double Feature", "trackName":"Meridian Returns", "collectionCensoredName":"Meridian Double Feature", "trackCensoredName":"Meridian Returns", "collectionViewUrl":"https://itunes.apple.com/us/movie/meridian-returns/id9200002?uo=4", "trackViewUrl":"https://itunes.apple.com/us/movie/meridian-returns/id9200002?uo=4", "artworkUrl30":"{ART}Video124/v4/11/22/33/11223300-0000-0000-0000-000000000002/RGB72_1400x2100_M2.jpg/30x30bb.jpg", "artworkUrl60":"{ART}Video124/v4/11/22/33/11223300-0000-0000-0000-000000000002/RGB72_1400x2100_M2.jpg/60x60bb.jpg", "artworkUrl100":"{ART}Video124/v4/11/22/33/11223300-0000-0000-0000-000000000002/RGB72_1400x2100_M2.jpg/100x100bb.jpg", "collectionPrice":24.99, "trackPrice":14.99, "collectionHdPrice":24.99000, "trackHdPrice":14.99000, "releaseDate":"2022-11-04T08:00:00Z", "collectionExplicitness":"notExplicit", "trackExplicitness":"notExplicit", "trackTimeMillis":6120000, "country":"USA", "currency":"USD", "primaryGenreName":"Drama", "contentAdvisoryRating":"PG-13"})",
        R"({"wrapperType":"track", "kind":null, "trackId":9200003, "artistName":"Otto Brand", "trackName":"Kestrel Hill", "trackCensoredName":"Kestrel Hill", "trackViewUrl":"https://itunes.apple.com/us/movie/kestrel-hill/id9200003?uo=4", "artworkUrl60":"{ART}Video5/v4/33/33/33/33333300-0000-0000-0000-000000000003/pr_source.jpg/60x60bb.jpg", "artworkUrl100":"{ART}Video5/v4/33/33/33/33333300-0000-0000-0000-000000000003/pr_source.jpg/100x100bb.jpg", "releaseDate":"1994", "country":"USA", "currency":"USD", "primaryGenreName":"Thriller"})",
        R"({"wrapperType":"track", "kind":"feature-movie", "trackId":9200001, "artistName":"Ilse Varga", "trackName":"The Salt Meridian", "trackViewUrl":"https://itunes.apple.com/us/movie/the-salt-meridian/id9200001?uo=4", "artworkUrl100":"{ART}Video113/v4/58/cd/27/58cd2700-0000-0000-0000-000000000001/pr_source.lsr/100x100bb.jpg", "releaseDate":"2019-07-26T07:00:00Z", "country":"USA", "currency":"USD", "primaryGenreName":"Drama"})",
        R"js({"wrapperType":"track", "trackId":9200004, "artistName":"Otto Brand", "trackName":"Kestrel Hill (Soundtrack)", "trackViewUrl":"https://music.apple.com/us/album/kestrel-hill/9200004?i=1&uo=4", "artworkUrl100":"{ART}Music5/v4/44/44/44/44444400-0000-0000-0000-000000000004/source/100x100bb.jpg", "releaseDate":"1994-02-02T08:00:00Z", "country":"USA", "currency":"USD", "primaryGenreName":"Soundtrack"})js",
        R"({"wrapperType":"track", "kind":"tv-episode", "trackId":9200005, "artistName":"Harbour Lights", "trackName":"Pilot", "trackViewUrl":"https://itunes.apple.com/us/tv-season/pilot/id9200005?i=1&uo=4", "artworkUrl100":"{ART}Video6/v4/55/55/55/55555500-0000-0000-0000-000000000005/source/100x100bb.jpg", "releaseDate":"2020-01-01T08:00:00Z", "country":"USA", "currency":"USD", "primaryGenreName":"Drama"})",
    };
    std::string joined;
    for (const char* row : rows)
        joined += (joined.empty() ? "" : ",\n") + std::string(row);
    return StoreBody(6, joined);
}

// An unknown country: HTTP 400 with this body (a pasted answer for
// country=IC in mas-cli's issue 1094; API tests assert the same message).
inline std::string CountryErrorAnswer()
{
    return "{\n \"errorMessage\":\"Invalid value(s) for key(s): [country]\",\n \"queryParameters\":{\"output\":\"json\", "
           "\"callback\":\"A javascript function to handle your search results\", \"country\":\"ISO-2A country code\", "
           "\"limit\":\"The number of search results to return\", \"term\":\"A search string\", \"lang\":\"ISO-2A "
           "language code\"}\n}";
}

// A maintenance page in a 200, as a PHP client's test maps it to
// "unavailable".
inline std::string MaintenancePage()
{
    return "<html>Maintenance</html>";
}

// A Deezer album search (GET /search/album?q=...), compact JSON with escaped
// slashes as deezer-python's cassette recorded it (2021, its
// TestClient.test_search_albums): 25 a page, "total", "next" only when more
// pages follow, record types album, ep and single, no release date, the
// cover addresses /images/cover/<md5>/<W>x<H>-000000-80-0-0.jpg. Non-ASCII
// as raw UTF-8. One album without a cover: its md5_image "" and its cover
// addresses with an empty md5 segment; one without "cover_xl" at all.
inline std::string DeezerAlbumAnswer()
{
    return R"({"data":[)"
           R"({"id":8100001,"title":"Glass Orchard","link":"https:\/\/www.deezer.com\/album\/8100001","cover":"https:\/\/api.deezer.com\/album\/8100001\/image","cover_small":"{DZ}images\/cover\/2e018122cb56986277102d2041a592c8\/56x56-000000-80-0-0.jpg","cover_medium":"{DZ}images\/cover\/2e018122cb56986277102d2041a592c8\/250x250-000000-80-0-0.jpg","cover_big":"{DZ}images\/cover\/2e018122cb56986277102d2041a592c8\/500x500-000000-80-0-0.jpg","cover_xl":"{DZ}images\/cover\/2e018122cb56986277102d2041a592c8\/1000x1000-000000-80-0-0.jpg","md5_image":"2e018122cb56986277102d2041a592c8","genre_id":113,"nb_tracks":14,"record_type":"album","tracklist":"https:\/\/api.deezer.com\/album\/8100001\/tracks","explicit_lyrics":false,"artist":{"id":8200001,"name":"Mirela Costa","link":"https:\/\/www.deezer.com\/artist\/8200001","picture":"https:\/\/api.deezer.com\/artist\/8200001\/image","picture_small":"{DZ}images\/artist\/aa00\/56x56-000000-80-0-0.jpg","picture_medium":"{DZ}images\/artist\/aa00\/250x250-000000-80-0-0.jpg","picture_big":"{DZ}images\/artist\/aa00\/500x500-000000-80-0-0.jpg","picture_xl":"{DZ}images\/artist\/aa00\/1000x1000-000000-80-0-0.jpg","tracklist":"https:\/\/api.deezer.com\/artist\/8200001\/top?limit=50","type":"artist"},"type":"album"},)"
           R"js({"id":8100002,"title":"Glass Orchard (Remixes)","link":"https:\/\/www.deezer.com\/album\/8100002","cover":"https:\/\/api.deezer.com\/album\/8100002\/image","cover_small":"{DZ}images\/cover\/\/56x56-000000-80-0-0.jpg","cover_medium":"{DZ}images\/cover\/\/250x250-000000-80-0-0.jpg","cover_big":"{DZ}images\/cover\/\/500x500-000000-80-0-0.jpg","cover_xl":"{DZ}images\/cover\/\/1000x1000-000000-80-0-0.jpg","md5_image":"","genre_id":-1,"nb_tracks":6,"record_type":"ep","tracklist":"https:\/\/api.deezer.com\/album\/8100002\/tracks","explicit_lyrics":false,"artist":{"id":8200001,"name":"Mirela Costa","type":"artist"},"type":"album"},)js"
           R"({"id":8100003,"title":"Ça ira, Orchard","link":"https:\/\/www.deezer.com\/album\/8100003","cover":"https:\/\/api.deezer.com\/album\/8100003\/image","cover_small":"{DZ}images\/cover\/5f3c0a9e8d7b6c5a4f3e2d1c0b9a8f70\/56x56-000000-80-0-0.jpg","cover_medium":"{DZ}images\/cover\/5f3c0a9e8d7b6c5a4f3e2d1c0b9a8f70\/250x250-000000-80-0-0.jpg","cover_big":"{DZ}images\/cover\/5f3c0a9e8d7b6c5a4f3e2d1c0b9a8f70\/500x500-000000-80-0-0.jpg","cover_xl":"{DZ}images\/cover\/5f3c0a9e8d7b6c5a4f3e2d1c0b9a8f70\/1000x1000-000000-80-0-0.jpg","md5_image":"5f3c0a9e8d7b6c5a4f3e2d1c0b9a8f70","genre_id":152,"nb_tracks":1,"record_type":"single","tracklist":"https:\/\/api.deezer.com\/album\/8100003\/tracks","explicit_lyrics":true,"artist":{"id":8200002,"name":"Jörg Ørsted & Les Pommiers","link":"https:\/\/www.deezer.com\/artist\/8200002","type":"artist"},"type":"album"},)"
           R"({"id":8100004,"title":"Orchard Lights","link":"https:\/\/www.deezer.com\/album\/8100004","cover":"https:\/\/api.deezer.com\/album\/8100004\/image","cover_small":"{DZ}images\/cover\/0a0a\/56x56-000000-80-0-0.jpg","genre_id":113,"nb_tracks":9,"record_type":"compile","explicit_lyrics":false,"artist":{"id":8200003,"name":"Various","type":"artist"},"type":"album"})"
           R"(],"total":41,"next":"https:\/\/api.deezer.com\/search\/album?q=orchard&index=25"})";
}

// Errors arrive in a 200 (deezer-python's cassettes): "no data" (recorded
// 2019 for /album/-1, Content-Length 65), a wrong parameter, one without a
// code, the quota (a pasted log in DeezerSync's issue 6, 2019) and the
// documented "service busy".
inline std::string DeezerNoData()
{
    return R"({"error":{"type":"DataException","message":"no data","code":800}})";
}
inline std::string DeezerWrongParameter()
{
    return R"({"error":{"type":"ParameterException","message":"Wrong parameter","code":500}})";
}
inline std::string DeezerErrorWithoutCode()
{
    return R"({"error":{"type":"Exception","message":"An error has occured"}})";
}
inline std::string DeezerQuota()
{
    return R"({"error":{"type":"Exception","message":"Quota limit exceeded","code":4}})";
}
// Code 700 is SERVICE_BUSY in Deezer's documented error table; no answer
// with it was recorded, so its type and message are made up.
inline std::string DeezerServiceBusy()
{
    return R"({"error":{"type":"Exception","message":"Service busy","code":700}})";
}

// s with {ART} and {DZ} replaced (dz with its slashes escaped, as Deezer
// writes addresses).
inline std::string WithStoreAddresses(std::string s, const std::string& art, const std::string& dz)
{
    std::string escaped;
    for (char c : dz) {
        if (c == '/')
            escaped += '\\';
        escaped += c;
    }
    for (const auto& r : {std::make_pair(std::string("{ART}"), art), std::make_pair(std::string("{DZ}"), escaped)}) {
        for (std::size_t at = s.find(r.first); at != std::string::npos; at = s.find(r.first, at + r.second.size()))
            s.replace(at, r.first.size(), r.second);
    }
    return s;
}

} // namespace storefixtures
