// marvolt-pack [--force] [--schema DATABASE] MAINFILE LOADFILE: makes a load file from a main
// file, keyed from an access code read from standard input (never from the command line, where
// other users could see it), after checking the main file as the load reads it.
// marvolt-pack --check [--schema DATABASE] MAINFILE: only the check.

#include "loadfile/cipher.h"
#include "loadfile/secrets.h"
#include "tools/console.h"
#include "tools/plain_file_check.h"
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

// The check's options: --check alone, or --force before packing; --schema for both.
struct CheckOptions {
  bool check = false;
  bool force = false;
  QString schema;
};

// Runs the check and prints its report on standard output; true when the load would pass.
// `made` is false when the check could not be made (it says why on standard error).
bool checkAndReport(const QString& mainFile, const CheckOptions& options, const QString& accessCode,
                    bool& made) {
  const PackCheck result = checkMainFile(mainFile, options.schema, accessCode);
  made = result.error.isEmpty();
  if (!made) {
    std::fprintf(stderr, "marvolt-pack: %s\n", qUtf8Printable(result.error));
    return false;
  }
  for (const QString& line : result.report.text()) std::printf("%s\n", qUtf8Printable(line));
  std::fflush(stdout);
  return result.report.passes();
}

}  // namespace

namespace {

// Reads the access code, checks the main file with it and makes the load file.
int pack(const QString& mainFile, const QString& loadFile, const CheckOptions& options) {
  bool made = false;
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

  if (!checkAndReport(mainFile, options, code, made)) {
    if (!made) return kFailure;
    if (!options.force) {
      std::fputs("marvolt-pack: загрузка отвергнет этот файл; он не упакован (--force упакует)\n",
                 stderr);
      return kFailure;
    }
    std::fputs("marvolt-pack: загрузка отвергнет этот файл; упакован, как требует --force\n",
               stderr);
  }

  if (!EncryptAES(code, mainFile, loadFile)) {
    std::fprintf(stderr, "marvolt-pack: cannot make %s from %s\n", qUtf8Printable(loadFile),
                 qUtf8Printable(mainFile));
    return kFailure;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  protectProcessSecrets();
  prepareConsole();
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("marvolt-pack"));
  QCoreApplication::setApplicationVersion(QStringLiteral(MARVOLT_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Makes a Marvolt load file: enciphers MAINFILE into LOADFILE with the access code, after\n"
      "checking MAINFILE as the load reads it (a file the load would reject is not packed).\n"
      "The code is read from standard input (typed without echo when that is a terminal),\n"
      "never from the command line."));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption checkOption(QStringLiteral("check"),
                                       QStringLiteral("only check MAINFILE; nothing is made"));
  const QCommandLineOption forceOption(QStringLiteral("force"),
                                       QStringLiteral("pack a main file that fails the check"));
  const QCommandLineOption schemaOption(
      QStringLiteral("schema"), QStringLiteral("compile the SQL blocks against this database"),
      QStringLiteral("DATABASE"));
  parser.addOptions({checkOption, forceOption, schemaOption});
  parser.addPositionalArgument(QStringLiteral("MAINFILE"), QStringLiteral("the plain main file"));
  parser.addPositionalArgument(QStringLiteral("LOADFILE"),
                               QStringLiteral("the load file to make (not with --check)"));
  if (!parser.parse(QCoreApplication::arguments())) return usageError(parser.errorText());
  // Answers --help and --version and exits; otherwise returns.
  parser.process(QCoreApplication::arguments());

  const CheckOptions options{parser.isSet(checkOption), parser.isSet(forceOption),
                             parser.value(schemaOption)};
  if (parser.isSet(schemaOption) && options.schema.isEmpty())
    return usageError(QStringLiteral("--schema needs a database"));
  if (options.check && options.force)
    return usageError(QStringLiteral("--check and --force do not go together"));
  const QStringList files = parser.positionalArguments();
  bool made = false;
  if (options.check) {
    if (files.size() != 1) return usageError(QStringLiteral("--check takes one MAINFILE"));
    return checkAndReport(files[0], options, {}, made) ? 0 : kFailure;
  }
  if (files.size() != 2)
    return usageError(QStringLiteral("needs two arguments, MAINFILE and LOADFILE"));
  return pack(files[0], files[1], options);
}
