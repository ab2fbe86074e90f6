// How the journal of the loads is kept: owner-only in a folder of its own (POSIX modes), bounded
// by dropping its oldest entries, read only by its tail whatever its size (the peak memory
// through getrusage), and written only as a regular file.
#include "load/journal.h"
#include "load/run_report.h"

#include "support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

unsigned mode(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// A journal entry of 200 bytes, numbered.
QString sampleEntry(int n) {
  return QString::fromLatin1(kJournalEntryMark) + QString::number(n) + '\n' +
         QString(190, QLatin1Char('x')) + "\n\n";
}

}  // namespace

// Owner-only in a folder of its own; past its limit the oldest whole entries go, in one rewrite.
TEST(Journal, OwnerOnlyAndBoundedByDroppingTheOldestEntries) {
  QTemporaryDir tmp;
  const QString folder = tmp.filePath("share/Marvolt Downloader");
  const QString path = folder + "/journal.log";
  const auto entry = sampleEntry;
  constexpr qint64 kLimit = 1000;
  QString written;
  for (int n = 1; n <= 5; ++n) {
    appendToJournal(path, entry(n), kLimit);
    written += entry(n);
  }
  EXPECT_EQ(QString::fromUtf8(testing_support::readAll(path)), written);
  EXPECT_EQ(mode(path), 0600);
  EXPECT_EQ(mode(folder), 0700);

  // The sixth would pass the limit: down to three quarters of it, the newest entries whole.
  appendToJournal(path, entry(6), kLimit);
  EXPECT_EQ(QString::fromUtf8(testing_support::readAll(path)), entry(4) + entry(5) + entry(6));
  EXPECT_EQ(mode(path), 0600);
  EXPECT_FALSE(QFileInfo::exists(path + ".lock"));
}

// A journal grown far past its limit, by whatever means, is read only by its tail: memory stays
// bounded, and the file comes back under the limit, starting at an entry, the newest ones whole.
TEST(Journal, AHugeJournalIsReadOnlyByItsTail) {
  QTemporaryDir tmp;
  const QString path = tmp.filePath("share/Marvolt Downloader/journal.log");
  constexpr qint64 kLimit = 1000;
  appendToJournal(path, sampleEntry(1), kLimit);
  // A gigabyte, sparse, then whole entries at its end.
  constexpr qint64 kHuge = qint64(1) << 30;
  ASSERT_TRUE(QFile::resize(path, kHuge));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    for (int n = 2; n <= 4; ++n) file.write(sampleEntry(n).toUtf8());
  }
  rusage before{};
  ASSERT_EQ(getrusage(RUSAGE_SELF, &before), 0);
  appendToJournal(path, sampleEntry(5), kLimit);
  rusage after{};
  ASSERT_EQ(getrusage(RUSAGE_SELF, &after), 0);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KiB more at the peak";
  EXPECT_EQ(QString::fromUtf8(testing_support::readAll(path)),
            sampleEntry(3) + sampleEntry(4) + sampleEntry(5));
  EXPECT_EQ(mode(path), 0600);
}

// Only a regular file takes entries: a pipe under the journal's name never holds up the end of a
// load (whose entry is then lost), and a link is not written through.
TEST(Journal, APipeOrALinkInItsPlaceIsLeftAlone) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Marvolt Downloader/journal.log");
  ASSERT_TRUE(QDir().mkpath(dir.filePath("Marvolt Downloader")));
  const QByteArray name = QFile::encodeName(path);
  ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
  // A reader after two seconds frees an open that waits for one, and stays a second for what is
  // written, so that a fault fails here instead of hanging the suite.
  std::thread reader([&name] {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const int fd = ::open(name.constData(), O_RDWR | O_NONBLOCK);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (fd >= 0) ::close(fd);
  });
  QElapsedTimer timer;
  timer.start();
  appendToJournal(path, sampleEntry(1));
  EXPECT_LT(timer.elapsed(), 1000);
  reader.join();
  struct stat st {};
  ASSERT_EQ(::lstat(name.constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  ASSERT_TRUE(QFile::remove(path));
  const QString target = dir.filePath("elsewhere.txt");
  testing_support::writeAll(target, "the user's");
  ASSERT_TRUE(QFile::link(target, path));
  appendToJournal(path, sampleEntry(2));
  EXPECT_EQ(testing_support::readAll(target), "the user's");
  EXPECT_TRUE(QFileInfo(path).isSymLink());
}
