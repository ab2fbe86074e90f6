// marvolt-pack [--force] [--format N] [--schema DATABASE] MAINFILE LOADFILE: makes a load file
// from a main file, keyed from an access code read from standard input (never from the command
// line, where other users could see it), after checking the main file as the load reads it.
// marvolt-pack --check [--schema DATABASE] MAINFILE: only the check. Given a load file of a format
// with a mark instead (format 2), it reads the code, deciphers and verifies the file and checks the
// main file inside. The formats are those of loadfile/load_file_format.h.

#include "load/load_file_check.h"
#include "load/qt_texts.h"
#include "loadfile/file_name.h"
#include "loadfile/folder_walk.h"
#include "loadfile/load_file_format.h"
#include "loadfile/plaintext_file.h"
#include "loadfile/secrets.h"
#include "tools/console.h"
#include "tools/plain_file_check.h"
#include "tools/secret_input.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace {

constexpr int kFailure = 1;
constexpr int kUsage = 2;
// What is made without --format: format 1, which every adviser's program reads, until the company
// switches (see the README).
constexpr LoadFileFormat kDefaultFormat = LoadFileFormat::Cfb;

// The usual answer to a wrong command line: what is wrong, and where to look.
int usageError(const QString& what) {
  std::fprintf(stderr, "marvolt-pack: %s\nСправка: marvolt-pack --help\n", qUtf8Printable(what));
  return kUsage;
}

// The check's options: --check alone, or --force before packing; --schema for both.
struct CheckOptions {
  bool check = false;
  bool force = false;
  QString schema;
  const LoadFileFormatEntry* format = nullptr;  // of the load file made
};

// Prints a check's report on standard output (or why there is none on standard error); true when
// the load would pass every check.
bool report(const PackCheck& result) {
  if (!result.error.isEmpty()) {
    std::fprintf(stderr, "marvolt-pack: %s\n", qUtf8Printable(result.error));
    return false;
  }
  for (const QString& line : result.report.text()) std::printf("%s\n", qUtf8Printable(line));
  std::fflush(stdout);
  return result.report.passes();
}

// Runs the check of a plain main file and prints its report; true when the load would pass.
// `made` is false when the check could not be made.
bool checkAndReport(const QString& mainFile, const CheckOptions& options, const QString& accessCode,
                    bool& made) {
  const PackCheck result = checkMainFile(mainFile, options.schema, accessCode);
  made = result.error.isEmpty();
  return report(result);
}

}  // namespace

namespace {

// The access code from standard input, trimmed as the loader trims what the user types, so both
// make the same key. Empty (said on standard error) when none came.
QString readAccessCode() {
  QString typed;
  if (!readSecretLine("Код доступа / access code: ", typed)) {
    std::fputs("marvolt-pack: код доступа не получен со стандартного ввода\n", stderr);
    return {};
  }
  QString code = typed.trimmed();
  wipe(typed);
  if (code.isEmpty()) std::fputs("marvolt-pack: код доступа пуст\n", stderr);
  return code;
}

// The format `file`'s first bytes show; format 1 for a file that cannot be read, which the check of
// a plain main file then reports.
const LoadFileFormatEntry& formatOfFile(const QString& file) {
  QFile in(file);
  return formatOf(in.open(QIODevice::ReadOnly) ? in.read(markBytes()) : QByteArray());
}

// "1, 2 или 3": the numbers of some formats as the help and the usage errors list them.
QString listed(const QStringList& numbers) {
  if (numbers.size() < 2) return numbers.join(QString());
  return numbers.first(numbers.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" или ") +
         numbers.last();
}

// The check of a load file of a format with a mark: the file deciphered with the code and, for a
// sealed one, verified; then the main file inside as a main file is checked. The plaintext goes
// into a file without a name in the temporary folder (where the system has no such files: one no
// one else may open, gone when closed), so that no stop of the check, a kill included, leaves it
// behind.
int checkLoadFile(const QString& loadFile, const LoadFileFormatEntry& format,
                  const CheckOptions& options) {
  QString code = readAccessCode();
  const WipeOnExit wipeCode(code);
  if (code.isEmpty()) return kFailure;
  QFile in(loadFile);
  if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
    std::fprintf(stderr, "marvolt-pack: не удается прочитать %s\n", qUtf8Printable(loadFile));
    return kFailure;
  }
  const UniqueFd tempFolder = folder_walk::openFolderPath(QDir::tempPath());
  int error = 0;
  const QByteArray name = fileNameBytes(QStringLiteral("marvolt-pack-%1-%2")
                                            .arg(QCoreApplication::applicationPid())
                                            .arg(QRandomGenerator::system()->generate64(), 0, 16));
  std::shared_ptr<PlaintextFile> plain;
  if (tempFolder.valid()) plain = PlaintextFile::createUnnamed(tempFolder.get(), name, error);
  if (!plain) {
    std::fprintf(stderr, "marvolt-pack: не удается создать временный файл в %s\n",
                 qUtf8Printable(QDir::toNativeSeparators(QDir::tempPath())));
    return kFailure;
  }
  const FormatDeciphered deciphered = format.decipher(
      code, {}, in, [&plain](const char* data, qint64 size) { return plain->append(data, size); });
  switch (deciphered.outcome) {
    case DecryptOutcome::Done:
      break;
    case DecryptOutcome::NotAuthentic:
      std::printf("%s\n", qUtf8Printable(deciphered.refusal));
      return kFailure;
    case DecryptOutcome::KeyRefused:
    case DecryptOutcome::LoadFileUnreadable:
    case DecryptOutcome::MainFileNotWritten:
      std::fprintf(stderr, "marvolt-pack: не удается расшифровать %s\n", qUtf8Printable(loadFile));
      return kFailure;
  }
  std::printf("%s\n", qUtf8Printable(loadFileLine(format.format)));
  const PackCheck result =
      checkMainFile(std::shared_ptr<const PlaintextFile>(plain), options.schema, code);
  return report(result) ? 0 : kFailure;
}

// Reads the access code, checks the main file with it and makes the load file.
int pack(const QString& mainFile, const QString& loadFile, const CheckOptions& options) {
  bool made = false;
  QString code = readAccessCode();
  const WipeOnExit wipeCode(code);
  if (code.isEmpty()) return kFailure;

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

  if (!options.format->encipher(code, mainFile, loadFile)) {
    std::fprintf(stderr, "marvolt-pack: не удается создать %s из %s\n", qUtf8Printable(loadFile),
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
  useRussianQtTexts();
  QCoreApplication::setApplicationName(QStringLiteral("marvolt-pack"));
  QCoreApplication::setApplicationVersion(QStringLiteral(MARVOLT_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Делает загрузочный файл Marvolt: шифрует MAINFILE в LOADFILE кодом доступа, проверив\n"
      "MAINFILE так, как его читает загрузка (файл, который загрузка отвергнет, не "
      "упаковывается).\n"
      "Код читается со стандартного ввода (с терминала — без эха), никогда из командной строки."));
  QStringList numbers;
  QStringList withDefault;
  QStringList marked;
  for (const LoadFileFormatEntry& entry : loadFileFormats()) {
    const QString number = QString::number(entry.number());
    numbers << number;
    withDefault << (entry.format == kDefaultFormat ? number + QStringLiteral(" (по умолчанию)")
                                                   : number);
    if (entry.hasMark()) marked << number;
  }
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption checkOption(
      QStringLiteral("check"),
      QStringLiteral(
          "только проверить MAINFILE или загрузочный файл формата %1 с кодом; ничего не создается")
          .arg(listed(marked)));
  const QCommandLineOption forceOption(
      QStringLiteral("force"), QStringLiteral("упаковать основной файл, не прошедший проверку"));
  const QCommandLineOption schemaOption(
      QStringLiteral("schema"), QStringLiteral("компилировать SQL-блоки по этой базе данных"),
      QStringLiteral("DATABASE"));
  const QCommandLineOption formatOption(
      QStringLiteral("format"),
      QStringLiteral("формат загрузочного файла: %1").arg(listed(withDefault)), QStringLiteral("N"),
      QString::number(static_cast<int>(kDefaultFormat)));
  parser.addOptions({checkOption, forceOption, schemaOption, formatOption});
  parser.addPositionalArgument(QStringLiteral("MAINFILE"),
                               QStringLiteral("основной файл в открытом виде"));
  parser.addPositionalArgument(QStringLiteral("LOADFILE"),
                               QStringLiteral("создаваемый загрузочный файл (не с --check)"));
  if (!parser.parse(QCoreApplication::arguments())) return usageError(parser.errorText());
  // Answers --help and --version and exits; otherwise returns.
  parser.process(QCoreApplication::arguments());

  // The number exactly as the help writes it.
  const qsizetype format = numbers.indexOf(parser.value(formatOption));
  if (format < 0) return usageError(QStringLiteral("--format принимает %1").arg(listed(numbers)));
  const CheckOptions options{parser.isSet(checkOption), parser.isSet(forceOption),
                             parser.value(schemaOption),
                             &loadFileFormats()[static_cast<size_t>(format)]};
  if (parser.isSet(schemaOption) && options.schema.isEmpty())
    return usageError(QStringLiteral("для --schema нужна база данных"));
  if (options.check && options.force)
    return usageError(QStringLiteral("--check и --force несовместимы"));
  if (options.check && parser.isSet(formatOption))
    return usageError(QStringLiteral("с --check формат определяется по файлу"));
  const QStringList files = parser.positionalArguments();
  bool made = false;
  if (options.check) {
    if (files.size() != 1) return usageError(QStringLiteral("--check принимает один MAINFILE"));
    const LoadFileFormatEntry& fileFormat = formatOfFile(files[0]);
    if (fileFormat.hasMark()) return checkLoadFile(files[0], fileFormat, options);
    return checkAndReport(files[0], options, {}, made) ? 0 : kFailure;
  }
  if (files.size() != 2)
    return usageError(QStringLiteral("нужны два аргумента: MAINFILE и LOADFILE"));
  return pack(files[0], files[1], options);
}
