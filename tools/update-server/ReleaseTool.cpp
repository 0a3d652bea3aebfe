/*
 * Signs a release folder for publication. SignRelease loads the folder's Release and runs
 * CheckProgramVersions on it. It then builds a ReleaseList from each file's name, version text and
 * SHA-256 digest, and picks a serial from the list already in the folder, if any. It signs the
 * list and verifies the result with the public key of the same private key. Only then does
 * WriteAtomically replace the published list. On any failure it returns false with *error set, and
 * the published list stays as it was.
 */
#include "tools/update-server/ReleaseTool.h"

#include "platform/FileVersion.h"
#include "platform/Names.h"
#include "tools/update-server/ReleaseList.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace updsrv {

namespace {

bool EndsWith(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The clients' own rule (case-sensitive endings): what is not a plug-in, a
// catalogue or a picture is a program file, read at its version section.
bool IsProgramFile(const std::string& name)
{
    if (EndsWith(name, SF_PLUGIN_EXT) || EndsWith(name, ".mo"))
        return false;
    // Endings are matched without a leading dot and case-sensitively, so a name ending in "PNG"
    // counts as a program file here.
    for (const char* ending : {"bmp", "png", "jpg", "gif", "pcx", "pnm", "xpm", "ico", "cur", "ani", "tif"})
        if (EndsWith(name, ending))
            return false;
    return true;
}

bool ReadAll(const std::string& path, std::string* bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Writes through a temporary in the same folder and one rename, so the
// server never hands out half a list.
bool WriteAtomically(const std::string& folder, const std::string& name, const std::string& bytes, std::string* error)
{
    std::string temp = folder + "/." + name + ".XXXXXX";
    const int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        *error = folder + ": " + strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        // A write interrupted by a signal is retried. A write that returns zero or fails otherwise
        // ends the loop with done short of the size, and the check below then fails.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    // The mode is widened from mkstemp's 0600 so the server can read the list. fsync puts the data
    // on disk before the rename can make it visible.
    const bool ok = done == bytes.size() && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    // close is evaluated first, so the descriptor is closed in every case. On any failure the
    // temporary is removed and the old list stays in place.
    if (close(fd) != 0 || !ok || rename(temp.c_str(), (folder + "/" + name).c_str()) != 0) {
        *error = folder + "/" + name + ": " + strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    // Syncing the folder makes the rename itself durable. A failure here is not reported, because
    // the new list is already in place.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

} // namespace

bool CheckProgramVersions(Release& release, std::string* error)
{
    for (const ReleaseFile& f : release.Files()) {
        if (!IsProgramFile(f.name))
            continue;
        std::string bytes;
        if (!ReadAll(release.PathOf(f), &bytes)) {
            *error = "cannot read " + release.PathOf(f);
            return false;
        }
        const std::string text =
            ReadFileVersionFromBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        Version own; // a file without a readable section reads as 0.0.0
        Version::Parse(text, &own);
        // A file whose version text does not parse keeps own at its default. Only an announced
        // version above the file's own is refused. For example, manifest 2.1.0 with a file
        // carrying 2.0.5 fails, while a file carrying 2.1.3 passes.
        if (own < f.version) {
            *error = "manifest.txt announces " + f.name + " " + f.version.Text() + ", but the file " +
                     (text.empty() ? std::string("has no version section, so it reads as 0.0.0")
                                   : "carries version " + own.Text()) +
                     ": the programs would install it again at every update. Announce " + own.Text() +
                     " or publish the file built as " + f.version.Text() + ".";
            return false;
        }
    }
    return true;
}

bool SignRelease(const std::string& keyPath, const std::string& folder, const uint64_t* serial, uint64_t* written,
                 std::string* error)
{
    Release release;
    if (!release.Load(folder, error) || !CheckProgramVersions(release, error))
        return false;

    ReleaseList list;
    list.program = kProgramId;
    for (const ReleaseFile& f : release.Files()) {
        const std::string digest = release.Sha256Of(f);
        if (digest.empty()) {
            *error = "cannot read " + release.PathOf(f);
            return false;
        }
        list.files.push_back({f.name, f.version.Text(), digest});
    }

    const std::string listPath = folder + "/" + kReleaseListName;
    std::string oldBytes;
    uint64_t oldSerial = 0;
    bool hasOld = false;
    if (ReadAll(listPath, &oldBytes)) {
        ReleaseList old;
        std::string signature, why;
        if (!ParseReleaseList(oldBytes, &old, &signature, &why)) {
            // A list that exists but does not parse cannot tell which serial clients last saw, so
            // only an explicit serial is accepted. That serial is then taken without any
            // comparison, since hasOld stays false.
            if (serial == nullptr) {
                *error = listPath + " cannot be read (" + why +
                         "): give --serial N above the last serial the clients have seen";
                return false;
            }
        } else {
            hasOld = true;
            oldSerial = old.serial;
        }
    }
    if (serial != nullptr) {
        if (hasOld && *serial <= oldSerial) {
            *error = "--serial " + std::to_string(*serial) + " is not above the serial " + std::to_string(oldSerial) +
                     " of the list in place: clients that saw it would refuse the new list";
            return false;
        }
        list.serial = *serial;
    } else {
        // For example, an old list with serial 41 and no --serial gives 42, while --serial 41 or
        // lower was refused above. With no old list the serial starts at 1.
        list.serial = hasOld ? oldSerial + 1 : 1;
    }
    if (list.serial > kReleaseListMaxSerial) {
        *error = "the serial has more than 18 digits";
        return false;
    }

    std::string signature, publicKey, check;
    if (!SignWithReleaseKey(keyPath, list.SignedPart(), &signature, &publicKey, error))
        return false;
    const std::string bytes = WriteReleaseList(list, signature);
    ReleaseList reread;
    // The finished bytes are parsed and checked with the public key that SignWithReleaseKey
    // derived from the same private key. A list the clients would reject therefore never replaces
    // the published one.
    if (!VerifyReleaseList(bytes, publicKey, kProgramId, &reread, &check)) {
        *error = "the new list does not verify: " + check;
        return false;
    }
    if (!WriteAtomically(folder, kReleaseListName, bytes, error))
        return false;
    *written = list.serial;
    return true;
}

} // namespace updsrv
