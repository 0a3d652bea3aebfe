#include "tests/support/TempDir.h"
#include "updater/SelfCopy.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(SelfCopy, WorkingCopyIsRecognisedByItsEnding)
{
    EXPECT_FALSE(IsWorkingCopy("/opt/sf/Updater"));
    EXPECT_TRUE(IsWorkingCopy("/opt/sf/Updater.tmp"));
    EXPECT_FALSE(IsWorkingCopy("/opt/sf/Updater.TMP"));
    EXPECT_EQ(WorkingCopyOf("/opt/my programs/Updater"), "/opt/my programs/Updater.tmp");
}

TEST(SelfCopy, CopyIsRunnableAndReplacesALeftOver)
{
    TempDir dir;
    const wxString exe = dir.File("Updater"), copy = dir.File("Updater.tmp");
    WriteTextFile(exe, "new program");
    ASSERT_EQ(chmod(exe.fn_str(), 0755), 0);
    WriteTextFile(copy, "old copy");
    ASSERT_EQ(chmod(copy.fn_str(), 0600), 0);

    ASSERT_EQ(MakeWorkingCopy(exe, copy), SelfCopyResult::Ok);
    EXPECT_EQ(ReadTextFile(copy), "new program");
    struct stat st;
    ASSERT_EQ(stat(copy.fn_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST(SelfCopy, FailuresAreTold)
{
    TempDir dir;
    const wxString exe = dir.File("Updater");
    WriteTextFile(exe, "program");
    // A copy that cannot be removed (a folder with something in it).
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("Updater.tmp/sub"), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    EXPECT_EQ(MakeWorkingCopy(exe, dir.File("Updater.tmp")), SelfCopyResult::CannotRemove);
    // A program that cannot be read leaves no copy behind.
    EXPECT_EQ(MakeWorkingCopy(dir.File("Missing"), dir.File("Missing.tmp")), SelfCopyResult::CannotCopy);
    EXPECT_FALSE(wxFileName::Exists(dir.File("Missing.tmp")));
}

// The launcher holds the lock until it has started the copy; the copy waits
// for it a while, a copy that runs on does not let go.
TEST(SelfCopy, LockIsSharedByLauncherAndCopy)
{
    TempDir dir;
    const wxString lockFile = CopyLockOf(dir.File("Updater.tmp"));
    EXPECT_EQ(lockFile, dir.File("Updater.lock"));
    EXPECT_EQ(CopyLockOf(dir.File("Updater")), lockFile);

    FileLock launcher, copy;
    ASSERT_EQ(launcher.TryLock(lockFile), FileLock::Result::Locked);
    EXPECT_EQ(TakeCopyLock(&copy, lockFile, 0), FileLock::Result::Busy);
    std::thread ends([&] {
        wxMilliSleep(200);
        launcher.Unlock();
    });
    EXPECT_EQ(TakeCopyLock(&copy, lockFile, 3000), FileLock::Result::Locked);
    ends.join();
    FileLock second;
    EXPECT_EQ(TakeCopyLock(&second, lockFile, 200), FileLock::Result::Busy);
    EXPECT_FALSE(second.IsLocked());
    copy.Unlock();
    EXPECT_EQ(second.TryLock(lockFile), FileLock::Result::Locked);
}

// The launcher and the copy work only while they hold the lock: one held
// elsewhere, a lock file that cannot be opened and a link planted in its
// place all end them with a word of why.
TEST(SelfCopy, NoLockNoWork)
{
    struct Case {
        const char* what;
        const char* exe;
        std::function<void(const TempDir&)> plant;
        bool busy;
    } cases[] = {
        {"free", "Updater", nullptr, false},
        {"held by a copy that runs", "Updater", nullptr, true},
        {"link", "Updater",
         [](const TempDir& d) {
             ASSERT_EQ(symlink(d.File("elsewhere").fn_str(), d.File("Updater.lock").fn_str()), 0);
         },
         false},
        {"folder", "Updater", [](const TempDir& d) { ASSERT_TRUE(wxMkdir(d.File("Updater.lock"))); }, false},
        {"program folder gone", "gone/Updater", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const wxString path = CopyLockOf(dir.File(c.exe));
        if (c.plant)
            c.plant(dir);
        FileLock running;
        if (c.busy) {
            ASSERT_EQ(running.TryLock(path), FileLock::Result::Locked);
        }
        FileLock lock;
        const wxString refusal = CopyLockRefusal(TakeCopyLock(&lock, path, 0), path);
        if (std::string(c.what) == "free") {
            EXPECT_EQ(refusal, "");
            EXPECT_TRUE(lock.IsLocked());
            continue;
        }
        EXPECT_FALSE(lock.IsLocked());
        if (c.busy) {
            EXPECT_EQ(refusal, CannotRemoveCopyMessage());
        } else {
            EXPECT_TRUE(refusal.Contains("could not open its lock file \"" + path + "\"")) << refusal;
        }
        EXPECT_FALSE(wxFileExists(dir.File("elsewhere"))) << "nothing made where a link points";
    }
}

TEST(SelfCopy, CopyStartsWithTheSameSwitches)
{
    const wxString copy = "/opt/my programs/Updater.tmp";
    wxArrayString plain = WorkingCopyArgv(copy, false);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0], copy);
    wxArrayString beta = WorkingCopyArgv(copy, true);
    ASSERT_EQ(beta.size(), 2u);
    EXPECT_EQ(beta[0], copy);
    EXPECT_EQ(beta[1], "--beta");
}

} // namespace
