// Putting a file in place from another thread must not disturb the mode of
// files the rest of the program creates meanwhile.
#include "tests/support/TempDir.h"
#include "update_client/ReplaceFile.h"

#include <gtest/gtest.h>

#include <wx/filefn.h>

#include <atomic>
#include <memory>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::string Str(const wxString& s)
{
    return std::string(s.fn_str());
}

// In memory where there is such a folder: each round syncs its file, and
// the rounds must be many for the two threads to meet often.
std::unique_ptr<TempDir> FastTempDir()
{
    std::unique_ptr<ScopedEnv> tmp;
    if (wxDirExists("/dev/shm"))
        tmp = std::make_unique<ScopedEnv>("TMPDIR", "/dev/shm");
    return std::make_unique<TempDir>();
}

// The sanitizers make each file call many times slower; there the rounds
// are for the checkers, and the normal build runs the full count.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int kRounds = 1000;
#else
constexpr int kRounds = 10000;
#endif

TEST(ReplaceFile, NewTargetsTakeTheMaskWithoutTouchingIt)
{
    const std::unique_ptr<TempDir> folder = FastTempDir();
    const TempDir& dir = *folder;
    ScopedUmask mask(027);
    WriteTextFile(dir.File("src"), "xcontent");

    // Each round puts a file where none was, so its mode comes from the mask.
    std::atomic<bool> done{false};
    std::atomic<int> wrongModes{0}, replaced{0};
    std::thread installer([&] {
        for (int i = 0; i < kRounds; ++i) {
            const wxString target = dir.File(wxString::Format("t%d", i % 4));
            unlink(Str(target).c_str());
            if (ReplaceFileFrom(dir.File("src"), 1, target, false))
                ++replaced;
            struct stat st;
            if (stat(Str(target).c_str(), &st) != 0 || (st.st_mode & 0777) != 0640)
                ++wrongModes;
        }
        done = true;
    });
    // Meanwhile this thread creates files the usual way; each must get the mask.
    int created = 0, unmasked = 0;
    const std::string probe = Str(dir.File("probe"));
    while (!done) {
        const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            continue;
        struct stat st;
        if (fstat(fd, &st) == 0 && (st.st_mode & 0777) != 0640)
            ++unmasked;
        close(fd);
        unlink(probe.c_str());
        ++created;
    }
    installer.join();
    EXPECT_EQ(replaced, kRounds);
    EXPECT_EQ(wrongModes, 0);
    EXPECT_GT(created, 0);
    EXPECT_EQ(unmasked, 0) << "of " << created << " files created while files were put in place";
    EXPECT_EQ(ReadTextFile(dir.File("t0")), "content");
}

} // namespace
