/*
 * Runs the file layer against real files in a TempDir and checks both the results and what is left
 * in the folder. InputFile opens a file and reads at offsets; StagedFile gathers bytes in a
 * temporary beside the target, through Write or through Begin and Append, and Commit then puts it
 * in the target's place. Until then the target keeps its old bytes, and a file that is discarded
 * or destroyed uncommitted takes its temporary with it. WriteFileReplacing is checked for the same
 * outcome in one call. Failures are compared by the system's own wording.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/file.h"
#include "support/container_builder.h"
#include "support/temp_dir.h"

namespace rezirod::test {
namespace {

namespace fs = std::filesystem;

TEST(InputFile, OpensReadsAndReportsShortReads) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / "in", Bytes{1, 2, 3, 4, 5}));
    InputFile file;
    std::string reason;
    ASSERT_TRUE(file.Open((dir / "in").c_str(), reason)) << reason;
    EXPECT_EQ(file.Size(), 5u);
    std::uint8_t got[3] = {};
    // Three bytes from offset 2 end exactly at the file's end, which is still a full read. From
    // offset 3 only two are left, and that is short.
    EXPECT_EQ(file.ReadAt(2, got, reason), ReadStatus::kOk);
    EXPECT_EQ(got[0], 3);
    EXPECT_EQ(got[2], 5);
    EXPECT_EQ(file.ReadAt(3, got, reason), ReadStatus::kShort);
    // An offset far past the end is a short read as well, not a failure of another kind.
    EXPECT_EQ(file.ReadAt(1u << 20, got, reason), ReadStatus::kShort);
}

TEST(InputFile, RefusesAMissingFileAndAFolder) {
    TempDir dir;
    InputFile file;
    std::string reason;
    EXPECT_FALSE(file.Open((dir / "missing").c_str(), reason));
    EXPECT_EQ(reason, "No such file or directory");
    // On Linux a folder can be opened for reading, so a successful open alone does not show that
    // there is a file to read.
    EXPECT_FALSE(file.Open(dir.path().c_str(), reason));
    EXPECT_EQ(reason, "Is a directory");
    EXPECT_FALSE(file.IsOpen());
}

TEST(WriteFileReplacing, ReplacesFilesAndLinksWithOrdinaryPermissions) {
    TempDir dir;
    const Bytes bytes(3000, 0x5A);
    ASSERT_TRUE(WriteBytes(dir / "target", Bytes(10, 1)));
    ASSERT_TRUE(WriteBytes(dir / "old", Bytes(10, 1)));
    fs::create_symlink(dir / "target", dir / "link");

    std::string reason;
    // The mask is set to a known value, because the permissions checked below depend on it and the
    // caller's could be anything.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(WriteFileReplacing((dir / "old").c_str(), bytes, reason)) << reason;
    ASSERT_TRUE(WriteFileReplacing((dir / "link").c_str(), bytes, reason)) << reason;
    ASSERT_TRUE(WriteFileReplacing((dir / "new").c_str(), bytes, reason)) << reason;
    ::umask(mask);

    EXPECT_EQ(ReadBytes(dir / "old"), bytes);
    EXPECT_EQ(ReadBytes(dir / "new"), bytes);
    // The name that was a link now holds an ordinary file: the link itself was replaced.
    EXPECT_FALSE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(ReadBytes(dir / "link"), bytes);
    EXPECT_EQ(ReadBytes(dir / "target"), Bytes(10, 1));  // not written through the link
    struct stat st {};
    ASSERT_EQ(::stat((dir / "new").c_str(), &st), 0);
    // A new file gets 0666 less the mask 022, which is 0644. A temporary left at 0600, as mkstemp
    // makes it, would fail here.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // The exact list also shows that none of the three writes left a temporary.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"link", "new", "old", "target"}));
}

// A file cannot be renamed over a folder, so the failure comes when the temporary is already
// there, and it has to be removed again.
TEST(WriteFileReplacing, AFolderInTheWayFailsAndLeavesNoTemporary) {
    TempDir dir;
    fs::create_directory(dir / "name");
    ASSERT_TRUE(WriteBytes(dir / "name/inside", Bytes{7}));
    std::string reason;
    EXPECT_FALSE(WriteFileReplacing((dir / "name").c_str(), Bytes(100, 1), reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(dir.List(), std::vector<std::string>{"name"});
    EXPECT_EQ(ReadBytes(dir / "name/inside"), Bytes{7});
}

// A staged file is a hidden temporary beside its name, whole, until it is
// committed; one that goes uncommitted leaves nothing behind.
TEST(StagedFile, IsHiddenUntilCommittedAndGoneWhenNot) {
    TempDir dir;
    const Bytes bytes(5000, 0x33);
    ASSERT_TRUE(WriteBytes(dir / "kept", Bytes{1}));
    std::string reason;
    {
        // Lives in a block of its own so that its destructor runs, uncommitted, before the folder
        // is looked at again.
        StagedFile file;
        ASSERT_TRUE(file.Write((dir / "kept").c_str(), bytes, reason)) << reason;
        const std::vector<std::string> names = dir.List();
        ASSERT_EQ(names.size(), 2u);
        // This relies on the temporary being first in the list, as it is in byte order, where '.'
        // comes before 'k'. The rfind from position 0 asks whether the name begins with ".kept.".
        EXPECT_EQ(names[0].rfind(".kept.", 0), 0u) << names[0];
        EXPECT_EQ(ReadBytes(dir / names[0]), bytes);
        EXPECT_EQ(ReadBytes(dir / "kept"), Bytes{1});
    }
    EXPECT_EQ(dir.List(), std::vector<std::string>{"kept"});
    EXPECT_EQ(ReadBytes(dir / "kept"), Bytes{1});

    StagedFile file;
    ASSERT_TRUE(file.Write((dir / "kept").c_str(), bytes, reason)) << reason;
    ASSERT_TRUE(file.Commit(reason)) << reason;
    EXPECT_EQ(dir.List(), std::vector<std::string>{"kept"});
    EXPECT_EQ(ReadBytes(dir / "kept"), bytes);
    EXPECT_FALSE(file.Commit(reason));  // nothing left to commit
}

TEST(WriteFileReplacing, AMissingFolderFails) {
    TempDir dir;
    std::string reason;
    EXPECT_FALSE(WriteFileReplacing((dir / "no/such").c_str(), Bytes(1, 1), reason));
    EXPECT_EQ(reason, "No such file or directory");
}

}  // namespace
}  // namespace rezirod::test

namespace rezirod::test {
namespace {

TEST(StagedFile, PiecesAppendedTakeTheTargetsPlaceOnCommit) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / "out", Bytes{9, 9}));
    std::string reason;
    {
        // The block ends before the last checks, so they also show that the destructor leaves a
        // committed file in place.
        StagedFile file;
        ASSERT_TRUE(file.Begin((dir / "out").c_str(), reason)) << reason;
        EXPECT_EQ(dir.List().size(), 2u);  // the temporary lies beside its target
        EXPECT_TRUE(file.Append(Bytes{1, 2}, reason)) << reason;
        // An empty piece is accepted and adds nothing: the file ends as 1, 2, 3.
        EXPECT_TRUE(file.Append(Bytes{}, reason)) << reason;
        EXPECT_TRUE(file.Append(Bytes{3}, reason)) << reason;
        EXPECT_EQ(ReadBytes(dir / "out"), (Bytes{9, 9}));  // untouched until the commit
        ASSERT_TRUE(file.Commit(reason)) << reason;
        EXPECT_FALSE(file.Staged());
        EXPECT_FALSE(file.Append(Bytes{4}, reason));  // nothing is open after it
    }
    EXPECT_EQ(ReadBytes(dir / "out"), (Bytes{1, 2, 3}));
    EXPECT_EQ(dir.List(), std::vector<std::string>{"out"});
}

// Covers three ways to end without a commit: a destructor, a Discard, and a Begin that fails.
TEST(StagedFile, PiecesNotCommittedLeaveNothingBehind) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / "out", Bytes{9, 9}));
    std::string reason;
    {
        StagedFile destroyed;
        ASSERT_TRUE(destroyed.Begin((dir / "out").c_str(), reason)) << reason;
        EXPECT_TRUE(destroyed.Append(Bytes{1, 2, 3}, reason)) << reason;
        EXPECT_EQ(dir.List().size(), 2u);  // the target and the temporary
    }
    StagedFile abandoned;
    // This target does not exist yet, so after the discard neither it nor a temporary may be in
    // the list.
    ASSERT_TRUE(abandoned.Begin((dir / "new").c_str(), reason)) << reason;
    abandoned.Discard();
    EXPECT_EQ(dir.List(), std::vector<std::string>{"out"});
    EXPECT_EQ(ReadBytes(dir / "out"), (Bytes{9, 9}));

    StagedFile missing;
    EXPECT_FALSE(missing.Begin((dir / "no-folder/out").c_str(), reason));
    EXPECT_EQ(reason, "No such file or directory");
    // After a failed Begin nothing is staged, and Commit has to refuse rather than touch the
    // target.
    EXPECT_FALSE(missing.Commit(reason));
}

TEST(StagedFile, PiecesCommittedOntoAFolderFailAndLeaveNothing) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    std::string reason;
    StagedFile file;
    // Begin succeeds although the target is a folder, since the temporary only lies beside it; the
    // clash comes to light at the commit.
    ASSERT_TRUE(file.Begin((dir / "folder").c_str(), reason)) << reason;
    EXPECT_TRUE(file.Append(Bytes{1}, reason));
    EXPECT_FALSE(file.Commit(reason));
    EXPECT_EQ(reason, "Is a directory");
    EXPECT_EQ(dir.List(), std::vector<std::string>{"folder"});
}

// A folder counts as existing, and a name below a missing folder counts as missing.
TEST(NoSuchFile, TellsAMissingNameFromAFileThatExists) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / "there", Bytes{1}));
    EXPECT_FALSE(NoSuchFile((dir / "there").c_str()));
    EXPECT_FALSE(NoSuchFile(dir.path().c_str()));
    EXPECT_TRUE(NoSuchFile((dir / "missing").c_str()));
    EXPECT_TRUE(NoSuchFile((dir / "missing/below").c_str()));
}

}  // namespace
}  // namespace rezirod::test

namespace rezirod::test {
namespace {

// Makes a folder immutable while it lives, where the system lets the process
// (root, on a file system that keeps the flag): nothing in it can then be
// made, renamed or removed, root's files included.
class ImmutableFolder {
public:
    // Each step that fails leaves m_set false, so the caller must ask Set() before relying on the
    // folder being frozen. The descriptor stays open for the destructor, which needs it to undo
    // the change.
    explicit ImmutableFolder(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY)) {
        int flags = 0;
        if (m_fd < 0 || ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) != 0) return;
        // The flag is added to those just read, because FS_IOC_SETFLAGS replaces the whole set and
        // would otherwise drop the others.
        flags |= FS_IMMUTABLE_FL;
        m_set = ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    // Clears the flag only where this object set it, working from flags read anew so that the
    // others stay. Until this has run, the folder's contents cannot be removed.
    ~ImmutableFolder() {
        int flags = 0;
        if (m_set && ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags);
        }
        if (m_fd >= 0) ::close(m_fd);
    }
    // A copy would close the same descriptor twice and lift the flag while the other object still
    // counted on it.
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;
    bool Set() const { return m_set; }

private:
    // Negative where the folder could not be opened; then there is nothing to undo or close.
    int m_fd;
    bool m_set = false;
};

// A temporary that can be neither renamed nor removed is never left
// unnamed: the failure that should have removed it names it, with the
// system's reason, and so does a discard.
TEST(StagedFile, ATemporaryThatCannotBeRemovedIsNamed) {
    TempDir dir;
    std::string reason;
    StagedFile committed, discarded;
    // Both temporaries must exist before the folder is frozen, since none can be made in it
    // afterwards.
    ASSERT_TRUE(committed.Write((dir / "a").c_str(), Bytes(100, 1), reason)) << reason;
    ASSERT_TRUE(discarded.Write((dir / "b").c_str(), Bytes(100, 2), reason)) << reason;
    // Taken now so that the messages can be checked against the real names: the first belongs to
    // `committed`, the second to `discarded`.
    const std::vector<std::string> temporaries = dir.List();  // .a.*.tmp, .b.*.tmp
    ASSERT_EQ(temporaries.size(), 2u);
    {
        // Declared after the TempDir and in an inner block, so the folder is thawed before the
        // last file is written and before the TempDir goes.
        const ImmutableFolder frozen(dir.path());
        if (!frozen.Set()) GTEST_SKIP() << "the folder cannot be made immutable here";
        EXPECT_FALSE(committed.Commit(reason));
        // Two failures in one text: first why the rename was refused, then, after the semicolon,
        // why the temporary could not be removed.
        EXPECT_EQ(reason, "Operation not permitted; cannot remove the temporary '" +
                              (dir / temporaries[0]) + "': Operation not permitted");
        // The object lets go of the temporary even though it is still on disk, so the message is
        // what tells the caller where it is.
        EXPECT_FALSE(committed.Staged());
        std::string left;
        EXPECT_FALSE(discarded.Discard(left));
        EXPECT_EQ(left, "cannot remove the temporary '" + (dir / temporaries[1]) +
                            "': Operation not permitted");
        EXPECT_FALSE(discarded.Staged());
    }
    EXPECT_EQ(dir.List(), temporaries);  // left, and named above
    // The opposite case, in the thawed folder: a discard that works returns true and leaves the
    // text empty.
    std::string none;
    StagedFile removed;
    ASSERT_TRUE(removed.Write((dir / "c").c_str(), Bytes(1, 3), reason)) << reason;
    EXPECT_TRUE(removed.Discard(none));
    EXPECT_EQ(none, "");
    EXPECT_EQ(dir.List(), temporaries);
}

}  // namespace
}  // namespace rezirod::test
