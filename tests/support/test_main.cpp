// One main for every test executable: a QApplication (offscreen unless told otherwise) so that
// widget tests and the task's queued events have an event loop to run on.
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The journals of the loads under test, and of the marvolt-load they start, go to a folder of
  // this run, never to the user's own.
  const QTemporaryDir data;
  qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
  // Without a login session (CI, a root shell) Qt warns on every start that it has no runtime
  // folder, here and in every program the tests start, which inherit this environment. A private
  // one of this run's stands in; one the session has is kept.
  const QTemporaryDir runtime;
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  }
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
