// The header checks on a main file made of the input.
#include "fuzz_input_file.h"
#include "loadfile/main_file.h"

// Every target has one, so that the replay of kept inputs can call it: this one needs nothing.
extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString path = writeInputFile(data, size);
  const HeaderCheck check =
      checkMainFileHeader(path, QStringLiteral("AB12CD"), QStringLiteral("Пароль-1"));
  if (check.outcome == HeaderOutcome::Ok && !check.startDate.isValid()) abort();
  // The same with Cyrillic texts, which exercise case folding beyond ASCII.
  checkMainFileHeader(path, QStringLiteral("ЖК12ЯЮ"), QStringLiteral("Ёжик ß 𝔸"));
  const QString text =
      QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  for (qsizetype n : {0, 1, 6, 10, 1000}) {
    if (lastCodePoints(text, n).size() > text.size()) abort();
    if (codePointsFrom(text, n).size() > text.size()) abort();
  }
  return 0;
}
