// Feeds files to a fuzz target's LLVMFuzzerTestOneInput without libFuzzer, so that the seeds and
// every input a fuzzing run found and we kept are replayed by the ordinary build, under its
// sanitizers and under Wine, as tests. A target signals a fault by aborting; the replay then dies
// with it and names the file it was on.
//
//   replay_<target> [FILE | FOLDER]...
//
// Without arguments it replays the target's folder of inputs in the test data.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// The files named, a folder's in name order (its subfolders are not entered), as absolute paths:
// a target may change the working folder.
QStringList inputsOf(const QStringList& names) {
  QStringList files;
  for (const QString& name : names) {
    const QFileInfo info(name);
    if (info.isDir()) {
      const QDir dir(info.absoluteFilePath());
      for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
        files << dir.filePath(entry);
    } else {
      files << info.absoluteFilePath();
    }
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  QStringList names;
  for (int i = 1; i < argc; ++i) names << QString::fromLocal8Bit(argv[i]);
  if (names.isEmpty())
    names << QStringLiteral(MARVOLT_TEST_DATA "/reliability/fuzz/" MARVOLT_FUZZ_TARGET);
  const QStringList files = inputsOf(names);
  LLVMFuzzerInitialize(&argc, &argv);
  if (files.isEmpty()) {
    std::fprintf(stderr, "no inputs in %s\n", qPrintable(names.join(QLatin1Char(' '))));
    return 1;
  }
  for (const QString& path : files) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(file.errorString()));
      return 1;
    }
    const QByteArray data = file.readAll();
    std::printf("%s: %lld bytes\n", qPrintable(path), static_cast<long long>(data.size()));
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(data.constData()),
                           static_cast<std::size_t>(data.size()));
  }
  std::printf("%lld inputs replayed\n", static_cast<long long>(files.size()));
  return 0;
}
