// The table of load-file formats: what the load, the check and marvolt-pack rely on of every
// entry, how first bytes pick a format, and every format packed and read back the load's way.
// Each format's own cipher is tested in its own file (test_cipher.cpp, test_format2.cpp).
#include "loadfile/load_file_format.h"

#include "loadfile/cipher_test_util.h"
#include "support/test_support.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

using testing_support::writeAll;

namespace {

using cipher_test::DecryptAesFile;

// A new entry that breaks any of these would make the pack's help, --format or the detection go
// wrong without a test of its own noticing.
TEST(LoadFileFormats, NumberedFromOneWithFormatOneTheOnlyOneWithoutAMark) {
  const auto formats = loadFileFormats();
  ASSERT_FALSE(formats.empty());
  int number = 0;
  for (const LoadFileFormatEntry& entry : formats) {
    SCOPED_TRACE(entry.number());
    EXPECT_EQ(entry.number(), ++number);
    EXPECT_EQ(formatEntry(entry.format), &entry);
    // Only the first may be any file at all; every later one is claimed by its first bytes.
    EXPECT_EQ(entry.hasMark(), number > 1);
    EXPECT_EQ(entry.marked != nullptr, entry.hasMark());
    EXPECT_LE(entry.markSize, markBytes());
    EXPECT_NE(entry.decipher, nullptr);
    EXPECT_NE(entry.encipher, nullptr);
    // A named format has the check's line; format 1's texts never name a format.
    EXPECT_EQ(entry.named, number > 1);
    EXPECT_EQ(entry.accepted.isEmpty(), !entry.named);
  }
  EXPECT_EQ(formatEntry(LoadFileFormat::Unknown), nullptr);
  EXPECT_EQ(formatEntry(static_cast<LoadFileFormat>(number + 1)), nullptr);
  EXPECT_FALSE(namedInTexts(LoadFileFormat::Unknown));
  EXPECT_FALSE(namedInTexts(static_cast<LoadFileFormat>(number + 1)));
}

TEST(LoadFileFormats, FirstBytesPickTheFormat) {
  struct Case {
    const char* name;
    QByteArray firstBytes;
    LoadFileFormat format;
  };
  const Case cases[] = {
      {"nothing", QByteArray(), LoadFileFormat::Cfb},
      {"format 2's mark", QByteArray("MVLOAD\r\n"), LoadFileFormat::Sealed},
      {"the mark, then more", QByteArray("MVLOAD\r\n\x02\x11"), LoadFileFormat::Sealed},
      {"the mark cut short", QByteArray("MVLOAD\r"), LoadFileFormat::Cfb},
      {"the mark in small letters", QByteArray("mvload\r\n"), LoadFileFormat::Cfb},
      {"the mark a byte in", QByteArray(" MVLOAD\r\n"), LoadFileFormat::Cfb},
      {"the mark with a Unix line end", QByteArray("MVLOAD\n\x02"), LoadFileFormat::Cfb},
      {"random bytes", cipher_test::randomBytes(64, 3), LoadFileFormat::Cfb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formatOf(c.firstBytes).format, c.format);
  }
}

// Every format as marvolt-pack makes it (format 2 with the packer's own scrypt parameters) and the
// load reads it: the main file back whole, the format known. A wrong code is seen at once where
// the format is sealed; format 1 gives other bytes, which the header check then refuses.
TEST_F(DecryptAesFile, EveryFormatRoundTripsThroughTheTable) {
  const QByteArray main = cipher_test::randomBytes(1'000'033, 7);
  writeAll(path("plain.sql"), main);
  const QString code = QStringLiteral("AB12CD");
  for (const LoadFileFormatEntry& entry : loadFileFormats()) {
    SCOPED_TRACE(entry.number());
    ASSERT_TRUE(entry.encipher(code, path("plain.sql"), path("load.sql")));
    QByteArray back;
    EXPECT_EQ(decipher(code, "load.sql", back), DecryptOutcome::Done);
    EXPECT_EQ(format, entry.format);
    EXPECT_TRUE(back == main);

    const DecryptOutcome wrong = decipher(QStringLiteral("AB12CE"), "load.sql", back);
    EXPECT_EQ(format, entry.format);
    if (entry.hasMark()) {
      EXPECT_EQ(wrong, DecryptOutcome::NotAuthentic);
    } else {
      EXPECT_EQ(wrong, DecryptOutcome::Done);
      EXPECT_EQ(back.size(), main.size());
      EXPECT_FALSE(back == main);
    }
  }
}

}  // namespace
