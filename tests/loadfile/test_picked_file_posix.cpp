// The load file as it is read: a pipe put under its name must not hold up the load start.
#include "loadfile/picked_file.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(PickedFilePosix, APipeUnderTheNameIsRefusedWithoutWaiting) {
  QTemporaryDir dir;
  const QString path = dir.filePath("load.sql");
  const QByteArray name = QFile::encodeName(path);
  ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
  // A writer after two seconds frees an open that waits for one, so that a fault fails here
  // instead of hanging the suite.
  std::thread writer([&name] {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const int fd = ::open(name.constData(), O_RDWR | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  });
  PickedFile picked;
  ASSERT_TRUE(picked.pick(path));
  QElapsedTimer timer;
  timer.start();
  const UniqueFd fd = picked.openForReading();
  EXPECT_LT(timer.elapsed(), 1000);
  EXPECT_FALSE(fd.valid());
  writer.join();
  // Never opened, so never removed: the pipe stays for whoever made it.
  int error = 0;
  EXPECT_EQ(picked.remove(error), PickedFile::Removal::Replaced);
  EXPECT_TRUE(QFile::exists(path));
}
