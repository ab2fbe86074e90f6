/*
 * Tests how LoadController::m_set_main_file turns an enciphered load file into the plaintext main
 * file. Each test packs a plaintext into the load file in either format, types an access code and
 * password into the fake view, calls m_set_main_file and checks the one dialog shown, the view's
 * status label, the load state and what is left in DwnTemp. The fixture's SetUp puts earlier
 * values into the state, so each test can tell whether the call replaced them. Within loops,
 * dialogs.messages is cleared before each call, because expectFailure demands exactly one message.
 */
#include "load/load_controller.h"
#include "loadfile/cipher.h"
#include "loadfile/format2.h"
#include "loadfile/temp_folder.h"

#include "support/specified_texts.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

using testing_support::lines;
using testing_support::readAll;
using testing_support::writeAll;

namespace {

using specified::kBadDate;
using specified::kDecryptLine1;
using specified::kDecryptLine2;
using specified::kInTempFolder;
using specified::kNotAuthentic;
using specified::kNoTempFolder;
using specified::kNotWritten;
using specified::kWrongCodeLine1;
using specified::kWrongCodeLine2;
using specified::kWrongPwdLine1;
using specified::kWrongPwdLine2;

using specified::box;
using specified::kFailedTitle;
using specified::kWrongInputTitle;

// Expected texts: each box is the whole dialog with its title, and each label is the status line.
// They need not match: wrongCodeBox adds kDecryptLine2, which wrongCodeLabel leaves out, and
// notAuthenticLabel keeps only the first two lines of kNotAuthentic.
QString decryptBox() { return box(kFailedTitle, {kDecryptLine1, kDecryptLine2}); }
QString decryptLabel() { return lines({kDecryptLine1, kDecryptLine2}); }
QString wrongCodeBox() {
  return box(kWrongInputTitle, {kWrongCodeLine1, kWrongCodeLine2, kDecryptLine2});
}
QString wrongCodeLabel() { return lines({kWrongCodeLine1, kWrongCodeLine2}); }
QString notAuthenticBox() { return box(kWrongInputTitle, kNotAuthentic); }
QString notAuthenticLabel() { return lines(kNotAuthentic.first(2)); }
QString wrongPwdBox() { return box(kWrongInputTitle, {kWrongPwdLine1, kWrongPwdLine2}); }
QString wrongPwdLabel() { return lines({kWrongPwdLine1, kWrongPwdLine2}); }

// Line 2's first fourteen characters are "Пароль клиента".
QByteArray header(const char* eol = "\n", const char* date = "2024-03-15") {
  // The password follows its label with no separator. The default date is the one AcceptedHeaders
  // expects in start_date, 2024-03-15.
  return QByteArray("Код доступа: AB12cd") + eol + "Пароль клиента" + "Секрет42" + eol +
         "Дата начала: " + date + eol + "данные" + eol;
}

// A successful call replaces this date with the header's date, and every failure must leave it as
// is.
const QDate kEarlierDate(2000, 1, 1);

// Returns -1 when stat fails, so it matches no expected mode. The 07777 mask keeps only the
// permission bits, dropping the file-type bits.
int modeOf(const QString& path) {
  struct stat st;
  if (stat(path.toLocal8Bit().constData(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

// Members are built in declaration order, so controller is built after tmp, view, dialogs and db,
// whose references and path it takes.
class SetMainFile : public ::testing::Test {
 public:
  // DwnTemp made by the program itself: this user's own, owner-only (by mode or by access list),
  // so the load start keeps what it holds.
  void makeTempFolder() {
    // As an ASSERT inside a void helper, a failure here ends only this helper, not the test that
    // called it.
    ASSERT_EQ(openTempFolder(mvFolder()).outcome, TempFolder::Outcome::Ready);
  }

  QString mvFolder() const { return tmp.filePath("Marvolt"); }
  QString tempFolder() const { return mvFolder() + "/DwnTemp"; }
  QString loadFile() const { return tmp.filePath("in/load 1.sql"); }
  QString mainFile() const { return tempFolder() + "/load 1.sql"; }

 protected:
  // "/earlier/main.sql" tells two kinds of failure apart. Failures before deciphering keep it,
  // while header failures set f_main_file to mainFile().
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(QDir().mkpath(mvFolder()) && QDir().mkpath(tmp.filePath("in")));
    controller.state().f_mv_folder = mvFolder();
    controller.state().f_ini_file = loadFile();
    controller.state().f_main_file = QStringLiteral("/earlier/main.sql");
    controller.state().start_date = kEarlierDate;
  }

  // The plain copy is removed afterwards, so the load file is the only source of the plaintext.
  void pack(const QByteArray& plaintext, const QString& code = QStringLiteral("AB12cd"),
            LoadFileFormat format = LoadFileFormat::Cfb) {
    const QString plainPath = tmp.filePath("plain.sql");
    writeAll(plainPath, plaintext);
    // Format 2 with scrypt made cheap for the test: the file says what it was made with.
    ASSERT_TRUE(format == LoadFileFormat::Sealed
                    ? format2::encipher(code, plainPath, loadFile(), {10, 8, 1})
                    : EncryptAES(code, plainPath, loadFile()));
    QFile::remove(plainPath);
  }

  void type(const QString& code, const QString& password) {
    view.accessCode = code;
    view.password = password;
  }

  // Both the box text and the status label must match, and start_date must still be kEarlierDate.
  void expectFailure(const QString& box, const QString& label) {
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages.front(), box);
    EXPECT_EQ(view.status, label);
    EXPECT_EQ(controller.state().start_date, kEarlierDate);
  }

  QTemporaryDir tmp;
  testing_support::FakeView view;
  testing_support::ScriptedDialogs dialogs;
  LoadController::Connection db;
  LoadController controller{dialogs, view, db, tmp.path()};
};

struct AcceptedCase {
  const char* name;
  QByteArray plaintext;
  const char* code;
  const char* password;
};

// The cases cover three line endings, a UTF-8 BOM, spaces around the code and password, and a
// password differing only in Cyrillic letter case.
TEST_F(SetMainFile, AcceptedHeaders) {
  const AcceptedCase cases[] = {
      {"LF", header(), "AB12cd", "Секрет42"},
      {"CRLF", header("\r\n"), "AB12cd", "Секрет42"},
      {"CR only", header("\r"), "AB12cd", "Секрет42"},
      {"BOM", "\xEF\xBB\xBF" + header(), "AB12cd", "Секрет42"},
      {"code typed with spaces", header(), "  AB12cd\t ", " Секрет42 "},
      {"Cyrillic password in other case", header(), "AB12cd", "сЕКРЕТ42"},
  };
  // Six cases times two formats give twelve runs on the same fixture.
  for (const LoadFileFormat format : {LoadFileFormat::Cfb, LoadFileFormat::Sealed})
    for (const AcceptedCase& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(static_cast<int>(format));
      pack(c.plaintext, QStringLiteral("AB12cd"), format);
      type(QString::fromUtf8(c.code), QString::fromUtf8(c.password));
      // Resetting start_date here matters because the previous run set it to 2024-03-15, which
      // would make the check below pass on a leftover value.
      controller.state().start_date = kEarlierDate;

      ASSERT_TRUE(controller.m_set_main_file());
      EXPECT_EQ(controller.state().load_file_format, format);
      EXPECT_TRUE(dialogs.messages.isEmpty());
      EXPECT_TRUE(view.status.isEmpty());
      EXPECT_EQ(controller.state().f_main_file, mainFile());
      EXPECT_EQ(controller.state().start_date, QDate(2024, 3, 15));
      ASSERT_TRUE(controller.state().main_file);
      // The kept plaintext is the whole input byte for byte, BOM and line endings included.
      EXPECT_EQ(readAll(*controller.state().main_file), c.plaintext);
    }
}

struct NamelessCase {
  const char* name;
  std::function<void(SetMainFile&)> arrange;
};

// The plaintext has no name, in a fresh DwnTemp or in place of an older main file: it is read
// through the descriptor the load keeps, and only its owner could open it.
TEST_F(SetMainFile, MainFileIsNamelessAndOwnerOnly) {
  const NamelessCase cases[] = {
      {"fresh DwnTemp", [](SetMainFile&) {}},
      {"an older main file",
       [](SetMainFile& t) {
         t.makeTempFolder();
         writeAll(t.mainFile(), QByteArray(5000, 'z'));
       }},
  };
  for (const NamelessCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing DwnTemp first lets the first case start without the folder. The second case then
    // recreates it holding a 5000-byte old main file.
    QDir(tempFolder()).removeRecursively();
    c.arrange(*this);
    pack(header());
    type("AB12cd", "Секрет42");

    ASSERT_TRUE(controller.m_set_main_file());
    // With nothing under the main file's name, the plaintext is reachable only through the kept
    // descriptor, checked below with fstat.
    EXPECT_FALSE(QFileInfo::exists(mainFile()));
    ASSERT_TRUE(controller.state().main_file);
    EXPECT_EQ(readAll(*controller.state().main_file), header());
    EXPECT_EQ(modeOf(tempFolder()), 0700);
    struct stat st;
    ASSERT_EQ(fstat(controller.state().main_file->fd(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Releasing the descriptor here keeps this case's plaintext from carrying into the next case.
    controller.state().main_file.reset();
  }
}

struct RejectedCase {
  const char* name;
  QByteArray plaintext;
  const char* code;
  const char* password;
  QString box;
  QString label;
};

// Every header failure removes the deciphered plaintext (and the then empty DwnTemp).
TEST_F(SetMainFile, RejectedHeaders) {
  // "Both wrong" expects the access-code message, not the password one. An empty load file also
  // gets the access-code message, and 2023-02-29 is not a real day since 2023 is no leap year.
  const RejectedCase cases[] = {
      {"wrong access code", header(), "AB12ce", "Секрет42", wrongCodeBox(), wrongCodeLabel()},
      {"wrong password", header(), "AB12cd", "Секрет43", wrongPwdBox(), wrongPwdLabel()},
      {"both wrong", header(), "AB12ce", "Секрет43", wrongCodeBox(), wrongCodeLabel()},
      {"empty load file", "", "AB12cd", "Секрет42", wrongCodeBox(), wrongCodeLabel()},
      {"no such day", header("\n", "2023-02-29"), "AB12cd", "Секрет42",
       box(kWrongInputTitle, kBadDate), lines(kBadDate)},
  };
  for (const RejectedCase& c : cases) {
    SCOPED_TRACE(c.name);
    pack(c.plaintext);
    type(QString::fromUtf8(c.code), QString::fromUtf8(c.password));
    dialogs.messages.clear();

    EXPECT_FALSE(controller.m_set_main_file());
    expectFailure(c.box, c.label);
    // On a header failure the deciphered file's name is still recorded, even though the file
    // itself is gone.
    EXPECT_EQ(controller.state().f_main_file, mainFile());
    EXPECT_FALSE(QFileInfo::exists(mainFile()));
    EXPECT_FALSE(QFileInfo::exists(tempFolder()));
  }
}

// Turns one bit at the given index, the lowest one, into its opposite.
void flip(QByteArray& bytes, qsizetype at) { bytes[at] = static_cast<char>(bytes[at] ^ 0x01); }

struct SealBrokenCase {
  const char* name;
  std::function<void(QByteArray&)> change;
  const char* code;
};

// A format-2 file that is not as it was sealed, or a wrong code, ends the load start before the
// header is read: no plaintext stays, the load file is as it was.
TEST_F(SetMainFile, ChangedFormat2FilesAndWrongCodesAreRefusedBeforeTheHeader) {
  // The load file is sealed once, and every case changes its own copy of those bytes.
  pack(header(), QStringLiteral("AB12cd"), LoadFileFormat::Sealed);
  const QByteArray sealed = readAll(loadFile());
  const SealBrokenCase cases[] = {
      {"header: salt", [](QByteArray& b) { flip(b, 20); }, "AB12cd"},
      {"ciphertext", [](QByteArray& b) { flip(b, 50); }, "AB12cd"},
      {"tag", [](QByteArray& b) { flip(b, b.size() - 3); }, "AB12cd"},
      {"cut short", [](QByteArray& b) { b.truncate(50); }, "AB12cd"},
      {"absurd scrypt", [](QByteArray& b) { b[9] = 40; }, "AB12cd"},
      {"wrong code", [](QByteArray&) {}, "AB12ce"},
  };
  // Unlike the Cfb format, a wrong code in format 2 gives the not-authentic message rather than
  // the wrong-code one.
  for (const SealBrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray changed = sealed;
    c.change(changed);
    writeAll(loadFile(), changed);
    type(QString::fromUtf8(c.code), "Секрет42");
    dialogs.messages.clear();

    EXPECT_FALSE(controller.m_set_main_file());
    expectFailure(notAuthenticBox(), notAuthenticLabel());
    EXPECT_EQ(controller.state().f_main_file, QStringLiteral("/earlier/main.sql"));
    EXPECT_FALSE(controller.state().main_file);
    EXPECT_FALSE(QFileInfo::exists(tempFolder()));
    // The refused load file is left exactly as this case wrote it.
    EXPECT_EQ(readAll(loadFile()), changed);
  }
}

// A rejected header removes only the plaintext, so other files in DwnTemp stay, and with them the
// folder.
TEST_F(SetMainFile, RejectedPlaintextGoesOtherFilesStay) {
  makeTempFolder();
  writeAll(tempFolder() + "/other.txt", "other");
  pack(header());
  type("AB12cd", "wrong");

  EXPECT_FALSE(controller.m_set_main_file());
  expectFailure(wrongPwdBox(), wrongPwdLabel());
  EXPECT_FALSE(QFileInfo::exists(mainFile()));
  EXPECT_EQ(readAll(tempFolder() + "/other.txt"), "other");
}

TEST_F(SetMainFile, OlderMainFileIsReplaced) {
  makeTempFolder();
  // The old file is longer than header(), so reading back exactly header() shows that no old tail
  // is left over.
  writeAll(mainFile(), QByteArray(5000, 'z'));
  pack(header());
  type("AB12cd", "Секрет42");

  ASSERT_TRUE(controller.m_set_main_file());
  EXPECT_EQ(readAll(*controller.state().main_file), header());
}

struct SetupFailureCase {
  const char* name;
  std::function<void(SetMainFile&)> arrange;
  QString box;
  QString label;
};

// Every refusal here happens before deciphering, so f_main_file stays at its earlier value and no
// plaintext is held.
TEST_F(SetMainFile, PreparationFailures) {
  const SetupFailureCase cases[] = {
      {"load file missing", [](SetMainFile& t) { QFile::remove(t.loadFile()); }, decryptBox(),
       decryptLabel()},
      {"Marvolt folder missing",
       [this](SetMainFile&) { controller.state().f_mv_folder = tmp.filePath("gone"); },
       box(kFailedTitle, kNoTempFolder), lines(kNoTempFolder)},
      {"main file name taken by a folder",
       [](SetMainFile& t) {
         t.makeTempFolder();
         ASSERT_TRUE(QDir().mkpath(t.mainFile()));
       },
       box(kFailedTitle, kNotWritten), lines(kNotWritten)},
      {"load file picked inside DwnTemp",
       [this](SetMainFile& t) {
         ASSERT_TRUE(QDir().mkpath(t.tempFolder()));
         ASSERT_TRUE(QFile::copy(t.loadFile(), t.mainFile()));
         controller.state().f_ini_file = t.mainFile();
       },
       box(kFailedTitle, kInTempFolder), lines(kInTempFolder)},
  };
  for (const SetupFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Packing runs first in each case, recreating the load file that the first case removes.
    // DwnTemp is then cleared, whether it is a folder or a plain file.
    pack(header());
    QDir(tempFolder()).removeRecursively();
    QFile::remove(tempFolder());
    c.arrange(*this);
    type("AB12cd", "Секрет42");
    dialogs.messages.clear();

    EXPECT_FALSE(controller.m_set_main_file());
    expectFailure(c.box, c.label);
    EXPECT_EQ(controller.state().f_main_file, QStringLiteral("/earlier/main.sql"));
    EXPECT_FALSE(controller.state().main_file);
    // Restoring both paths lets each case start from SetUp's values, whatever the previous case
    // changed.
    controller.state().f_ini_file = loadFile();
    controller.state().f_mv_folder = mvFolder();
  }
  // The load file kept in DwnTemp survived its refusal.
  EXPECT_TRUE(QFileInfo::exists(mainFile()));
}

}  // namespace
