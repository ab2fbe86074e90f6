// Faults around a load that only a POSIX system shows: a DwnTemp with a mode or owner other than
// this user's private one, and a database, a folder or a lock file that this account may not
// write. A load that meets them stops with a clear message, leaves the database intact with whole
// modules only, and leaves no plaintext behind.
#include "reliability/reliability_fixture_posix.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace reliability {
namespace {

class Faults : public LoadFixture {};

// A DwnTemp that is not this user's own private folder is never used: it goes with what it holds
// (a link as a link) and a private one is made in its place before anything is deciphered.
// This user's own DwnTemp that others may enter is made private, its content left alone until the
// run's end; another account's, or a link, is replaced by a new private folder.
TEST_F(Faults, ADwnTempNotPrivatelyOursIsMadePrivateOrAnew) {
  const QString temp = folder + "/DwnTemp";
  const QString mine = tmp.filePath("mine");
  const auto plant = [](const QString& at, int mode) {
    if (!QDir().mkpath(at)) return false;
    testing_support::writeAll(at + "/planted.txt", "planted");
    return ::chmod(QFile::encodeName(at).constData(), static_cast<mode_t>(mode)) == 0;
  };
  struct Case {
    std::string name;
    std::function<bool()> arrange;  // false: cannot be arranged here
    bool keepsContent;
  };
  std::vector<Case> cases;
  for (const int mode : {0770, 0750, 0707, 0701, 0777, 0755})
    cases.push_back({"mode 0" + std::to_string(mode / 64) + std::to_string(mode / 8 % 8) +
                         std::to_string(mode % 8),
                     [=] { return plant(temp, mode); }, true});
  cases.push_back({"another owner",
                   [&] {
                     return ::geteuid() == 0 && plant(temp, 0700) &&
                            ::chown(QFile::encodeName(temp).constData(), 12345, 12345) == 0;
                   },
                   false});
  cases.push_back({"a link to a private folder of the user's",
                   [&] { return plant(mine, 0700) && QFile::link(mine, temp); }, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.arrange()) continue;
    resetDatabase();
    makeLoadFile(mainText(sections()));
    dialogs.buttonAnswers.push_back(Dialogs::Button::Cancel);
    dialogs.fileAnswers.push_back(loadFile);
    view.password = kPassword;
    view.accessCode = kCode;
    ended = -1;
    controller->pb_download_Pressed();
    ASSERT_TRUE(controller->runInProgress());
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(temp).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(QFileInfo::exists(temp + "/planted.txt"), c.keepsContent);
    if (QFileInfo::exists(mine)) {
      EXPECT_EQ(testing_support::readAll(mine + "/planted.txt"), "planted");
    }
    ASSERT_TRUE(testing_support::waitUntil([this] { return ended >= 0; }));
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(expectSound(), kCount);
  }
}

// --- Child processes: marvolt-load as the user runs it. ----------------------------------------

// A database this account cannot write is refused at the connection, before anything is read
// from it, with the cause named; the load file stays. The check, which writes nothing, still runs.
TEST_F(AsUnprivileged, ReadOnlyDatabase) {
  const QString fileBox = specified::dbReadOnlyBox(dbPath);
  const QString folderBox = specified::dbFolderReadOnlyBox(folder + "/db");
  struct Case {
    const char* name;
    int fileMode;  // 0: the user's own, writable
    int folderMode;
    QString box;
  };
  const Case cases[] = {
      {"read-only file", 0444, 0, fileBox},
      {"read-only folder", 0, 0555, folderBox},
      {"both: the file is told", 0444, 0555, fileBox},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chmod(QFile::encodeName(folder + "/db").constData(), 0755);
    resetDatabase();
    if (uid >= 0) {
      own(folder + "/db");
      own(dbPath);
    }
    if (c.fileMode) disown(dbPath, c.fileMode);
    if (c.folderMode) disown(folder + "/db", c.folderMode);
    makeLoadFile(mainText(sections()));
    own(loadFile);
    const QByteArray database = testing_support::readAll(dbPath);
    const ChildResult r = runLoader(folder, loadFile, uid);
    EXPECT_EQ(r.exitCode, 1) << r.output.toStdString();
    EXPECT_TRUE(r.output.startsWith(specified::kFindLoadFile + "\n" + c.box + "\n\n" +
                                    specified::kSummaryFailed + "\n" + specified::kImportNotBegun +
                                    "\n"))
        << r.output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(loadFile));
    EXPECT_FALSE(QFileInfo::exists(folder + "/DwnTemp"));
    EXPECT_EQ(testing_support::readAll(dbPath), database);
    EXPECT_EQ(expectSound(), 0);

    const ChildResult check = runLoader(folder, loadFile, uid, kCode, {"--check"});
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    EXPECT_TRUE(check.output.endsWith("\n" + specified::kCheckPasses + "\n"))
        << check.output.toStdString();
  }
}

TEST_F(AsUnprivileged, LoadFileInReadOnlyFolder) {
  makeLoadFile(mainText(sections()));
  disown(tmp.filePath("mail"), 0555);
  const ChildResult r = runLoader(folder, loadFile, uid);
  EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
  EXPECT_TRUE(r.output.contains(specified::kLoadFileNotRemovedTitle)) << r.output.toStdString();
  EXPECT_TRUE(r.output.contains(specified::kFinishedTitle));
  EXPECT_TRUE(QFileInfo::exists(loadFile));  // told to the user: it is ciphertext only
  EXPECT_FALSE(QFileInfo::exists(folder + "/DwnTemp"));
  EXPECT_EQ(expectSound(), kCount);
}

// A Marvolt folder of another account where this one may not make the lock file: the load does not
// start, says what it could not make and what to check, and keeps the load file.
TEST_F(AsUnprivileged, LockFileThatCannotBeMade) {
  makeLoadFile(mainText(sections()));
  own(loadFile);
  disown(folder, 0755);
  const ChildResult r = runLoader(folder, loadFile, uid);
  EXPECT_EQ(r.exitCode, 1) << r.output.toStdString();
  EXPECT_TRUE(r.output.contains(specified::box(
      specified::kFailedTitle, {specified::kLockNotMade, specified::kCheckFolderRights})))
      << r.output.toStdString();
  EXPECT_TRUE(QFileInfo::exists(loadFile));
  EXPECT_FALSE(QFileInfo::exists(folder + "/DwnTemp"));
  EXPECT_EQ(expectSound(), 0);
}

}  // namespace
}  // namespace reliability
