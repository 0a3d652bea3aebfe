#pragma once
// The published release: the files of one folder and its manifest (version,
// flags and change notes per file). Loaded once; digests follow the files.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace updsrv {

constexpr char kProgramId[] = "sleevefind";
constexpr char kReleaseListName[] = "release-list.txt";

struct Version {
    int a = 0, b = 0, c = 0;
    static bool Parse(const std::string& text, Version* v); // strictly "x.y.z"
    bool operator<(const Version& o) const;
    std::string Text() const;
};

struct ReleaseFile {
    std::string name;
    Version version;
    unsigned flags = 0; // bit 0: only for admitted accounts
    // Change notes, newest first as written: version and text lines.
    struct Note {
        Version version;
        std::string text;
    };
    std::vector<Note> notes;

    bool Restricted() const { return (flags & 1) != 0; }
};

class Release
{
public:
    // Reads folder/manifest.txt. False with *error set when the manifest or
    // a file it names is missing or malformed.
    bool Load(const std::string& folder, std::string* error);

    const std::vector<ReleaseFile>& Files() const { return m_files; }
    const ReleaseFile* Find(const std::string& name) const;
    // The program's own updater entry ("updater", any case), or null.
    const ReleaseFile* Updater() const;

    std::string PathOf(const ReleaseFile& f) const { return m_folder + "/" + f.name; }
    // MD5 of the file as it is now (recomputed when it changed); empty when unreadable.
    std::string DigestOf(const ReleaseFile& f);
    // The same in SHA-256, as the release list names it.
    std::string Sha256Of(const ReleaseFile& f);

    // The signed release list of the folder as it is now. Stale (with *why)
    // when it does not name exactly the manifest's files, versions and the
    // files' current digests: the clients would refuse what it vouches for,
    // so it is not handed out; the publisher signs the release again.
    enum class ListState { Missing, Stale, Ok };
    ListState SignedList(std::string* bytes, std::string* why);
    // Size in bytes, -1 when unreadable.
    int64_t SizeOf(const ReleaseFile& f) const;

    // The "check" answer: name|version|flags|size|md5 per file.
    std::string CheckAnswer();
    // The change text for a local version: one heading and one body record
    // per note newer than it, in ISO-8859-1 as the clients read it.
    std::string ChangeRecords(const ReleaseFile& f, const Version& local) const;

    // A name the manifest may publish: a plain file name that also travels
    // unescaped in request addresses and check lines.
    static bool IsPublishableName(const std::string& name);

private:
    struct DigestCache {
        int64_t size = -1;
        int64_t mtime = 0;
        std::string md5, sha256;
    };
    std::string CachedDigest(const ReleaseFile& f, bool sha256);
    std::string m_folder;
    std::vector<ReleaseFile> m_files;
    std::vector<DigestCache> m_digests;
    std::mutex m_digestLock;
};

// UTF-8 to ISO-8859-1; characters beyond it become "?".
std::string ToLatin1(const std::string& utf8);

} // namespace updsrv
