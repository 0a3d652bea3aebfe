/*
 * Loads a release folder's manifest.txt into a list of files with version, flags and change notes,
 * and answers the server's questions about them. Load must run first. It fills m_files and sizes
 * the digest cache to match, and the cache is then indexed by a file's position in m_files.
 * Digests are computed on demand under one mutex and kept until the file's size or modification
 * time changes. SignedList checks the signed release list against the manifest and current SHA-256
 * digests, CheckAnswer builds the per-file check lines, and ChangeRecords with ToLatin1 produce
 * length-prefixed change text.
 */
#include "tools/update-server/Release.h"

#include "platform/Hex.h"
#include "tools/update-server/ReleaseList.h"

#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>

namespace updsrv {

namespace {

std::string Trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t\r");
    // A string of only spaces, tabs and carriage returns trims to empty.
    if (b == std::string::npos)
        return std::string();
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::string DigestOfPath(const std::string& path, const EVP_MD* md)
{
    // Hashes in 64 KiB chunks; an open or read error gives an empty string, which callers treat as
    // unreadable.
    std::unique_ptr<FILE, int (*)(FILE*)> f(fopen(path.c_str(), "rb"), fclose);
    if (!f)
        return std::string();
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1)
        return std::string();
    std::vector<char> buf(1 << 16);
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), f.get())) > 0)
        EVP_DigestUpdate(ctx.get(), buf.data(), n);
    if (ferror(f.get()))
        return std::string();
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx.get(), d, &len);
    return HexOf(d, len);
}

bool StatFile(const std::string& path, int64_t* size, int64_t* mtime)
{
    struct stat st;
    // Only regular files pass; mtime is kept in nanoseconds, so two writes within one second still
    // differ.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *size = st.st_size;
    *mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

// The value of a version or flags line, without a comment after it. Notes
// keep every "#": a change text may well mention "#123".
std::string ValueWithoutComment(const std::string& value)
{
    return Trim(value.substr(0, value.find('#')));
}

// One record of a change text: length in characters, the character 3, the text.
void AppendRecord(std::string* out, const std::string& latin1)
{
    *out += std::to_string(latin1.size());
    *out += '\x03';
    *out += latin1;
}

} // namespace

bool Version::Parse(const std::string& text, Version* v)
{
    int a, b, c;
    char tail;
    // The trailing %c turns anything after x.y.z into a fourth conversion. "1.2.3" gives 3 and
    // passes, while "1.2.3b" gives 4 and "1.2" gives 2, and both are refused.
    if (sscanf(text.c_str(), "%d.%d.%d%c", &a, &b, &c, &tail) != 3 || a < 0 || b < 0 || c < 0)
        return false;
    *v = Version{a, b, c};
    return true;
}

bool Version::operator<(const Version& o) const
{
    // Compares numerically part by part, so 1.10.0 is newer than 1.9.9.
    if (a != o.a)
        return a < o.a;
    if (b != o.b)
        return b < o.b;
    return c < o.c;
}

std::string Version::Text() const
{
    return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c);
}

bool Release::IsPublishableName(const std::string& name)
{
    // With slashes also refused below, ".", ".." and empty names cannot make PathOf point outside
    // the folder.
    if (name.empty() || name == "." || name.find("..") != std::string::npos)
        return false;
    for (unsigned char ch : name) {
        // Separators, the check line's bar, and what would end or split a query value.
        if (ch < 0x21 || ch >= 0x7f || std::string("/\\|&#?%=+;").find(static_cast<char>(ch)) != std::string::npos)
            return false;
    }
    return true;
}

bool Release::Load(const std::string& folder, std::string* error)
{
    m_folder = folder;
    m_files.clear();
    const std::string manifest = folder + "/manifest.txt";
    std::ifstream in(manifest);
    if (!in) {
        *error = "cannot read " + manifest;
        return false;
    }
    std::string line;
    int number = 0;
    // Every parse error names the manifest and the number of the current line.
    auto fail = [&](const std::string& why) {
        *error = manifest + ":" + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        // A section opens a new file, and key lines after it apply to that file until the next
        // section.
        if (line.front() == '[') {
            // A comment may follow the section: a published name never holds "#".
            const std::string section = ValueWithoutComment(line);
            if (section.size() < 2 || section.back() != ']')
                return fail("a file section is written [name]");
            ReleaseFile f;
            f.name = Trim(section.substr(1, section.size() - 2));
            if (!IsPublishableName(f.name))
                return fail("\"" + f.name + "\" is not a plain file name that can be published");
            if (Find(f.name) != nullptr)
                return fail("\"" + f.name + "\" is listed twice");
            m_files.push_back(f);
            continue;
        }
        if (m_files.empty())
            return fail("a setting before the first [file] section");
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            return fail("expected key = value");
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = Trim(line.substr(eq + 1));
        ReleaseFile& f = m_files.back();
        if (key == "version") {
            if (!Version::Parse(ValueWithoutComment(value), &f.version))
                return fail("version must be written x.y.z");
        } else if (key == "flags") {
            const std::string number = ValueWithoutComment(value);
            char* end = nullptr;
            const unsigned long flags = strtoul(number.c_str(), &end, 10);
            // strtoul accepts a sign and wraps negatives, hence the explicit '-' test; *end must
            // be the terminator, so "12x" fails.
            if (number.empty() || *end != '\0' || flags > 0xffff || number[0] == '-')
                return fail("flags must be a small decimal number");
            f.flags = static_cast<unsigned>(flags);
        } else if (key.compare(0, 5, "note ") == 0) {
            ReleaseFile::Note note;
            if (!Version::Parse(Trim(key.substr(5)), &note.version))
                return fail("a note is written: note x.y.z = text");
            // Several lines for one version make one body.
            if (!f.notes.empty() && !(f.notes.back().version < note.version) && !(note.version < f.notes.back().version))
                f.notes.back().text += "\n" + value;
            else {
                // A version other than the previous note's starts a new note, so lines for one
                // version merge only when they are adjacent.
                note.text = value;
                f.notes.push_back(note);
            }
        } else {
            return fail("unknown key \"" + key + "\"");
        }
    }
    // Every listed file must exist as a regular file at load time; if one is removed later,
    // DigestOf returns empty for it.
    for (const ReleaseFile& f : m_files) {
        int64_t size, mtime;
        if (!StatFile(PathOf(f), &size, &mtime)) {
            *error = "the release folder has no file " + f.name;
            return false;
        }
    }
    // One cache slot per file, in the same order, because CachedDigest finds a file's slot by its
    // position.
    m_digests.assign(m_files.size(), DigestCache());
    return true;
}

const ReleaseFile* Release::Find(const std::string& name) const
{
    for (const ReleaseFile& f : m_files)
        if (f.name == name)
            return &f;
    return nullptr;
}

const ReleaseFile* Release::Updater() const
{
    // Matches the whole name without regard to case; the first match in manifest order wins.
    for (const ReleaseFile& f : m_files) {
        std::string lower = f.name;
        for (char& ch : lower)
            ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
        if (lower == "updater")
            return &f;
    }
    return nullptr;
}

std::string Release::DigestOf(const ReleaseFile& f)
{
    return CachedDigest(f, false);
}

std::string Release::Sha256Of(const ReleaseFile& f)
{
    return CachedDigest(f, true);
}

std::string Release::CachedDigest(const ReleaseFile& f, bool sha256)
{
    // The index comes from f's address, so f must be an element of Files(); an index out of range
    // gives an empty digest.
    const size_t index = static_cast<size_t>(&f - m_files.data());
    int64_t size, mtime;
    if (index >= m_files.size() || !StatFile(PathOf(f), &size, &mtime))
        return std::string();
    std::lock_guard<std::mutex> lock(m_digestLock);
    DigestCache& c = m_digests[index];
    // A changed size or mtime discards both cached digests, not only the one asked for.
    if (c.size != size || c.mtime != mtime) {
        c = DigestCache();
        c.size = size;
        c.mtime = mtime;
    }
    std::string& digest = sha256 ? c.sha256 : c.md5;
    // Hashing runs under the lock, so concurrent callers wait for it. An empty result stays empty
    // in the cache and is retried on the next call.
    if (digest.empty())
        digest = DigestOfPath(PathOf(f), sha256 ? EVP_sha256() : EVP_md5());
    return digest;
}

Release::ListState Release::SignedList(std::string* bytes, std::string* why)
{
    const std::string path = m_folder + "/" + kReleaseListName;
    std::unique_ptr<FILE, int (*)(FILE*)> in(fopen(path.c_str(), "rb"), fclose);
    if (!in)
        return ListState::Missing;
    struct stat st;
    // The size is checked before reading, so no more than kReleaseListMaxBytes is ever read into
    // memory.
    if (fstat(fileno(in.get()), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) > kReleaseListMaxBytes) {
        *why = "it is no file of at most 1 MiB";
        return ListState::Stale;
    }
    bytes->assign(static_cast<size_t>(st.st_size), '\0');
    // A short read shrinks the buffer to what arrived, and the parser then judges that truncated
    // text.
    bytes->resize(fread(&(*bytes)[0], 1, bytes->size(), in.get()));
    ReleaseList list;
    std::string signature;
    if (!ParseReleaseList(*bytes, &list, &signature, why))
        return ListState::Stale;
    if (list.program != kProgramId) {
        *why = "it is for the program \"" + list.program + "\"";
        return ListState::Stale;
    }
    // Equal counts, plus every listed name found in the manifest, make the two name sets equal,
    // since the parser refuses duplicate names.
    if (list.files.size() != m_files.size()) {
        *why = "it lists " + std::to_string(list.files.size()) + " files, manifest.txt " + std::to_string(m_files.size());
        return ListState::Stale;
    }
    for (const ReleaseList::File& l : list.files) {
        const ReleaseFile* f = Find(l.name);
        if (f == nullptr || f->version.Text() != l.version) {
            *why = l.name + " " + l.version + " is not in manifest.txt";
            return ListState::Stale;
        }
        // Sha256Of rehashes a file whose size or mtime changed, so a file edited after signing
        // makes the list stale.
        if (Sha256Of(*f) != l.sha256) {
            *why = l.name + " has changed since the list was signed";
            return ListState::Stale;
        }
    }
    return ListState::Ok;
}

int64_t Release::SizeOf(const ReleaseFile& f) const
{
    int64_t size, mtime;
    return StatFile(PathOf(f), &size, &mtime) ? size : -1;
}

std::string Release::CheckAnswer()
{
    std::string out;
    for (const ReleaseFile& f : m_files) {
        const std::string digest = DigestOf(f);
        if (digest.empty())
            continue; // gone since start-up: not offered
        // One CRLF-terminated line per file, such as "tool|1.2.3|1|40960|" followed by the hex
        // MD5.
        out += f.name + "|" + f.version.Text() + "|" + std::to_string(f.flags) + "|" + std::to_string(SizeOf(f)) +
               "|" + digest + "\r\n";
    }
    return out;
}

std::string Release::ChangeRecords(const ReleaseFile& f, const Version& local) const
{
    std::string out;
    for (const ReleaseFile::Note& n : f.notes) {
        // Only notes newer than local are sent: with local 1.2.0, notes 1.3.0 and 1.2.1 go out and
        // 1.2.0 does not.
        if (!(local < n.version))
            continue;
        // Each note gives a heading record and then a body record; "Version 1.3.0" has 13
        // characters, so its record is "13", the character 3, then the text.
        AppendRecord(&out, "Version " + n.version.Text());
        AppendRecord(&out, ToLatin1(n.text));
    }
    return out;
}

std::string ToLatin1(const std::string& utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        unsigned cp = 0;
        // Two-byte sequences are decoded: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9. Three- and
        // four-byte sequences are set above 0xff, so each becomes one "?" and its whole length is
        // skipped. Any other byte at or above 0x80 in lead position gives "?" and advances by one.
        size_t len = 1;
        if (c < 0x80)
            cp = c;
        else if ((c & 0xe0) == 0xc0 && i + 1 < utf8.size())
            cp = ((c & 0x1fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3fu), len = 2;
        else if ((c & 0xf0) == 0xe0)
            cp = 0x10000, len = 3;
        else if ((c & 0xf8) == 0xf0)
            cp = 0x10000, len = 4;
        else
            cp = '?';
        out += cp <= 0xff ? static_cast<char>(cp) : '?';
        i += len;
    }
    return out;
}

} // namespace updsrv
