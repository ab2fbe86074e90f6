#pragma once

// What the reliability tests need of POSIX: marvolt-load run as another, unprivileged account,
// with the folders given to it and taken away by owner and mode.

#include "reliability/reliability_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

namespace reliability {

// Root ignores permission bits; an unprivileged user does not. The checks that need them run
// marvolt-load as `nobody`.
class AsUnprivileged : public LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    if (geteuid() != 0) {
      uid = -1;  // already unprivileged
      return;
    }
    QProcess probe;
    probe.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                            QStringLiteral(MARVOLT_LOAD_EXE), "--bad-option"});
    if (!probe.waitForFinished(10000) || probe.exitCode() != 2)
      GTEST_SKIP() << "cannot run marvolt-load as an unprivileged user (setpriv)";
    uid = 65534;
    // The unprivileged user needs the way in and its own Marvolt folder and mail folder.
    for (QString p = folder; p.startsWith(tmp.path()); p = QFileInfo(p).path())
      chmod(QFile::encodeName(p).constData(), 0755);
    chmod(QFile::encodeName(tmp.path()).constData(), 0755);
    own(folder);
    own(folder + "/db");
    own(dbPath);
    own(tmp.filePath("mail"));
  }
  void own(const QString& path) {
    ASSERT_EQ(chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
  }
  void disown(const QString& path, int mode) {
    ASSERT_EQ(chown(QFile::encodeName(path).constData(), 0, 0), 0);
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0);
  }
  int uid = -1;
};

}  // namespace reliability
