// marvolt-pack MAINFILE LOADFILE: makes a load file from a main file, keyed from an access code
// read from standard input (never from the command line, where other users could see it).

#include "loadfile/cipher.h"
#include "loadfile/secrets.h"
#include "tools/secret_input.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace {

constexpr int kFailure = 1;
constexpr int kUsage = 2;

// The usual answer to a wrong command line: what is wrong, and where to look.
int usageError(const QString& what) {
  std::fprintf(stderr, "marvolt-pack: %s\nTry 'marvolt-pack --help' for more information.\n",
               qPrintable(what));
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  protectProcessSecrets();
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("marvolt-pack"));
  QCoreApplication::setApplicationVersion(QStringLiteral(MARVOLT_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Makes a Marvolt load file: enciphers MAINFILE into LOADFILE with the access code.\n"
      "The code is read from standard input (typed without echo when that is a terminal),\n"
      "never from the command line."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("MAINFILE"), QStringLiteral("the plain main file"));
  parser.addPositionalArgument(QStringLiteral("LOADFILE"), QStringLiteral("the load file to make"));
  if (!parser.parse(QCoreApplication::arguments())) return usageError(parser.errorText());
  // Answers --help and --version and exits; otherwise returns.
  parser.process(QCoreApplication::arguments());

  const QStringList files = parser.positionalArguments();
  if (files.size() != 2)
    return usageError(QStringLiteral("needs two arguments, MAINFILE and LOADFILE"));
  const QString& mainFile = files[0];
  const QString& loadFile = files[1];

  QString typed;
  if (!readSecretLine("Код доступа / access code: ", typed)) {
    std::fputs("marvolt-pack: no access code on standard input\n", stderr);
    return kFailure;
  }
  // Trimmed as the loader trims what the user types, so both make the same key.
  QString code = typed.trimmed();
  wipe(typed);
  const WipeOnExit wipeCode(code);
  if (code.isEmpty()) {
    std::fputs("marvolt-pack: the access code is empty\n", stderr);
    return kFailure;
  }

  if (!EncryptAES(code, mainFile, loadFile)) {
    std::fprintf(stderr, "marvolt-pack: cannot make %s from %s\n", qPrintable(loadFile),
                 qPrintable(mainFile));
    return kFailure;
  }
  return 0;
}
