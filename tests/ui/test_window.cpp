// The main window: its controls, their places as the window grows, keys, menus and the status view.
#include "support/specified_texts.h"
#include "support/test_support.h"
#include "ui/anchored_placement.h"
#include "ui/backdrop_canvas.h"
#include "ui/main_menu_bar.h"
#include "ui/w_start.h"
#include "ui/window_placement.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using testing_support::ScriptedDialogs;

namespace {

// The exact colour of the blue texts, compared by equality both in palettes and in the drawn
// pixels of the dark-theme test.
const QColor kBlue(4, 51, 255);
const Qt::Edges kTopRight = Qt::TopEdge | Qt::RightEdge;
const Qt::Edges kLeftBottom = Qt::LeftEdge | Qt::BottomEdge;
const Qt::Edges kLeftTop = Qt::LeftEdge | Qt::TopEdge;
const Qt::Edges kRightBottom = Qt::RightEdge | Qt::BottomEdge;

// One control of the central widget: its object name, its geometry when the window is created at
// 994x500, and the edges it keeps its distances to when the window is resized.
struct ControlPlace {
  const char* name;
  QRect geometry;
  Qt::Edges anchors;
};

// In the order the window creates them.
const std::vector<ControlPlace> kControls = {
    {"tf_pwd", {816, 19, 138, 22}, kTopRight},
    {"Label1", {628, 6, 176, 57}, kTopRight},
    {"tf_access_code", {816, 75, 138, 22}, kTopRight},
    {"Label2", {628, 63, 176, 57}, kTopRight},
    {"pb_download", {708, 119, 223, 20}, kTopRight},
    {"Label3", {616, 145, 358, 327}, kTopRight},
    {"lbl_dwn_message", {36, 311, 561, 73}, kLeftBottom},
    {"pbar_current", {36, 403, 561, 20}, kLeftBottom},
    {"pbar_total", {36, 435, 561, 20}, kLeftBottom},
    {"Label4", {142, 14, 455, 196}, kLeftTop},
    {"Label5", {36, 214, 561, 75}, kLeftTop},
    {"pb_close", {874, 471, 80, 20}, kRightBottom},
    {"cnv_logo_crd", {6, 6, 134, 137}, kLeftTop},
};

// Builds a fresh window per test, with an empty temporary folder, scripted dialogs that record
// what the window asks and shows, and a quit handler that records exit codes instead of ending the
// application.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(volume0.isValid());
    // The window is constructed already visible and placed, as the first window test checks.
    window = std::make_unique<w_start>(dbmarvolt, volume0.path(), &dialogs);
    // Recording the codes lets tests tell quitting apart from merely closing the window.
    window->setQuitHandler([this](int code) { quitCodes.push_back(code); });
  }

  // Keyboard tests need the window to be the active one, as the user's would be.
  void activate() {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  // Looks a control up by object name among the central widget's descendants; null if none has
  // that name.
  QWidget* control(const char* name) const {
    return window->centralWidget()->findChild<QWidget*>(QString::fromLatin1(name));
  }

  QTemporaryDir volume0;
  ScriptedDialogs dialogs;
  // Passed to the window at construction; it is expected to stay empty until a load starts.
  LoadController::Connection dbmarvolt;
  std::unique_ptr<w_start> window;
  std::vector<int> quitCodes;
};

}  // namespace

// x is half the free width and y a third of the free height, both with C++ integer division, which
// truncates toward zero. For 1440x900: (1440-994)/2 = 223 and (900-500)/3 = 133. For 993x499 the
// free space is -1 and -1, and -1/2 and -1/3 both give 0, where floor would give -1. For 990x494:
// -4/2 = -2 and -6/3 = -2.
TEST(WindowPlacement, CentresAcrossAndSplitsTheFreeHeightOneThirdAbove) {
  struct Case {
    QSize screen;
    QPoint expected;
  };
  const QSize window(994, 500);
  const Case cases[] = {
      {{1440, 900}, {223, 133}}, {{800, 900}, {-97, 133}},  // narrower than the window
      {{1440, 501}, {223, 0}},                              // 1/3 truncated
      {{993, 499}, {0, 0}},  // -0.5 and -1/3 truncate toward zero, not down
      {{990, 494}, {-2, -2}},    {{1920, 1080}, {463, 193}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(windowPlacement(c.screen, window), c.expected)
        << c.screen.width() << "x" << c.screen.height();
  }
}

// A rectangle keeps its gaps to the edges it is anchored to; anchored to both opposite edges it
// stretches. Left and right in width 150: 150 - 10 - 60 = 80. Top and bottom in height 130: 130 -
// 20 - 40 = 70. Left and right in width 50: 50 - 70 = -20, clamped to 0. Right and bottom in
// 60x70: x = 60 - 60 - 30 = -30 and y = 70 - 40 - 40 = -10, so a rectangle can leave the area.
TEST(AnchoredPlacementPlace, KeepsDistancesToAnchoredEdgesAndStretchesBetweenOpposites) {
  struct Case {
    Qt::Edges edges;
    QSize now;
    QRect expected;
  };
  const QRect created(10, 20, 30, 40);  // gaps: left 10, top 20, right 60, bottom 40
  const QSize createdIn(100, 100);
  const Case cases[] = {
      {Qt::LeftEdge | Qt::RightEdge, {150, 100}, {10, 20, 80, 40}},
      {Qt::TopEdge | Qt::BottomEdge, {100, 130}, {10, 20, 30, 70}},
      {Qt::Edges(), {150, 130}, {10, 20, 30, 40}},
      {Qt::LeftEdge | Qt::RightEdge, {50, 100}, {10, 20, 0, 40}},  // never a negative width
      {kRightBottom, {60, 70}, {-30, -10, 30, 40}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnchoredPlacement::place(created, createdIn, c.edges, c.now), c.expected);
  }
}

// The window's position must equal what windowPlacement gives for the primary screen, so the
// placement rule tested above is the one the window applies.
TEST_F(WindowTest, OpensVisibleWithItsTitleSizeAndPlace) {
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Marvolt Downloader");
  EXPECT_EQ(window->centralWidget()->size(), QSize(994, 500));
  EXPECT_EQ(window->minimumSize(), QSize(64, 64));
  EXPECT_EQ(window->maximumSize(), QSize(32000, 32000));
  // The fullscreen button is not offered on the title bar.
  EXPECT_FALSE(window->windowFlags() & Qt::WindowFullscreenButtonHint);
  EXPECT_EQ(window->pos(),
            windowPlacement(QGuiApplication::primaryScreen()->size(), QSize(994, 500)));
  EXPECT_EQ(window->menuBar(), MainMenuBar::instance());
  // The window constructor must leave the connection unset.
  EXPECT_FALSE(dbmarvolt) << "no connection before a load start";
}

// Only direct children of the central widget are collected, in creation order, so a control
// created out of order or nested inside another fails the order comparison.
TEST_F(WindowTest, ControlsAreCreatedInOrderAtTheirPlaces) {
  QStringList order;
  for (QWidget* w :
       window->centralWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    order << w->objectName();
  QStringList expected;
  for (const ControlPlace& c : kControls) expected << QString::fromLatin1(c.name);
  EXPECT_EQ(order, expected);

  for (const ControlPlace& c : kControls) {
    QWidget* w = control(c.name);
    ASSERT_TRUE(w) << c.name;
    EXPECT_EQ(w->geometry(), c.geometry) << c.name;
    EXPECT_TRUE(w->isEnabled()) << c.name;
  }
  // The accessors must return the very widgets created under these names.
  EXPECT_EQ(window->tf_pwd(), control("tf_pwd"));
  EXPECT_EQ(window->cnv_logo_crd(), control("cnv_logo_crd"));
}

// No control in the table is anchored to two opposite edges, so growing by 100x50 only translates
// each one: right-anchored controls move 100 across and bottom-anchored ones 50 down.
TEST_F(WindowTest, ControlsKeepTheirDistancesToAnchoredEdgesWhenTheWindowGrows) {
  window->resize(window->size() + QSize(100, 50));
  // The central widget's size is polled, since a resize of a shown window can be applied after
  // resize() returns.
  ASSERT_TRUE(testing_support::waitUntil(
      [&] { return window->centralWidget()->size() == QSize(1094, 550); }));

  for (const ControlPlace& c : kControls) {
    const QPoint shift(c.anchors & Qt::RightEdge ? 100 : 0, c.anchors & Qt::BottomEdge ? 50 : 0);
    EXPECT_EQ(control(c.name)->geometry(), c.geometry.translated(shift)) << c.name;
  }
}

TEST_F(WindowTest, ShowsItsInitialTexts) {
  using testing_support::lines;
  EXPECT_EQ(window->Label3()->text(), lines(specified::kInstructions));
  EXPECT_EQ(window->Label1()->text(), lines(specified::kPasswordLabel));
  EXPECT_EQ(window->Label2()->text(), lines(specified::kAccessCodeLabel));
  EXPECT_EQ(window->Label4()->text(), lines({"Marvolt", "Downloader"}));
  EXPECT_EQ(window->lbl_dwn_message()->text(), specified::kFirstStatus);
  // Label5 must hold exactly four lines: two description lines, an empty line and a credit line.
  const QStringList label5 = window->Label5()->text().split(specified::kEol);
  ASSERT_EQ(label5.size(), 4);
  EXPECT_EQ(label5[0], specified::kDescription[0]);
  EXPECT_EQ(label5[1], specified::kDescription[1]);
  EXPECT_EQ(label5[2], "");
  EXPECT_TRUE(label5[3].contains("Dravik Holding"));
  EXPECT_EQ(window->pb_download()->text(), specified::kDownloadButton);
  EXPECT_EQ(window->pb_close()->text(), specified::kCloseButton);
  EXPECT_TRUE(window->tf_pwd()->text().isEmpty());
  EXPECT_TRUE(window->tf_access_code()->text().isEmpty());
}

// For each label the test checks its colour, horizontal alignment, word wrap, that it takes no
// text interaction or focus, its boldness and, where a design size is given, how its pixel size
// was chosen.
TEST_F(WindowTest, LabelsHaveTheirColoursAlignmentAndSizes) {
  struct Look {
    QLabel* label;
    QColor colour;
    Qt::Alignment horizontal;
    int designSize;  // 0: the system's size
    bool bold;
  };
  const Look looks[] = {
      {window->Label1(), Qt::black, Qt::AlignRight, 0, false},
      {window->Label2(), Qt::black, Qt::AlignRight, 0, false},
      {window->Label3(), Qt::black, Qt::AlignLeft, 12, false},
      {window->lbl_dwn_message(), Qt::black, Qt::AlignLeft, 0, false},
      {window->Label4(), kBlue, Qt::AlignRight, 80, true},
      {window->Label5(), kBlue, Qt::AlignLeft, 12, false},
  };
  for (const Look& l : looks) {
    SCOPED_TRACE(l.label->objectName().toStdString());
    EXPECT_EQ(l.label->palette().color(QPalette::WindowText), l.colour);
    EXPECT_EQ(l.label->alignment() & Qt::AlignHorizontal_Mask, l.horizontal);
    EXPECT_TRUE(l.label->wordWrap());
    EXPECT_EQ(l.label->textInteractionFlags(), Qt::NoTextInteraction);
    EXPECT_EQ(l.label->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(l.label->font().bold(), l.bold);
    // Labels on the system font size skip the fitting check.
    if (l.designSize == 0) continue;
    // The design size, or the largest smaller one at which the text fits its box.
    const int size = l.label->font().pixelSize();
    // Measures the label's wrapped text at the given pixel size within the label's contents
    // rectangle and tells whether it fits both across and down.
    auto fits = [&](int pixels) {
      QFont f = l.label->font();
      f.setPixelSize(pixels);
      const QRect box = l.label->contentsRect();
      const QRect needed = QFontMetrics(f).boundingRect(
          box, Qt::TextWordWrap | static_cast<int>(l.label->alignment()), l.label->text());
      return needed.width() <= box.width() && needed.height() <= box.height();
    };
    // The font may be smaller than the design size but never larger. When it was shrunk, one pixel
    // more must overflow, so the chosen size is the largest that fits. For Label4, designed at 80,
    // a size of 70 passes only if 71 does not fit.
    EXPECT_LE(size, l.designSize);
    EXPECT_TRUE(fits(size));
    if (size < l.designSize) {
      EXPECT_FALSE(fits(size + 1));
    }
  }
}

// Keys are typed into the fields, so the window must be active. The password's display text is
// masked while its real text stays readable through passwordText.
TEST_F(WindowTest, FieldsAreWhiteWithBlackTextAndOnlyThePasswordIsMasked) {
  activate();
  QTest::keyClicks(window->tf_pwd(), "secret");
  QTest::keyClicks(window->tf_access_code(), "code-1");
  EXPECT_EQ(window->tf_pwd()->text(), "secret");
  EXPECT_EQ(window->tf_pwd()->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(window->tf_pwd()->displayText().contains("secret"));
  EXPECT_EQ(window->tf_access_code()->displayText(), "code-1");
  for (QLineEdit* field : {window->tf_pwd(), window->tf_access_code()}) {
    EXPECT_EQ(field->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(field->palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_TRUE(field->hasFrame());
  }
  EXPECT_EQ(window->passwordText(), "secret");
  EXPECT_EQ(window->accessCodeText(), "code-1");
}

// A maximum of 0 makes a QProgressBar show a busy indicator instead of a fraction. The busy bar
// starts hidden and the overall bar starts visible with a 0 to 100 range.
TEST_F(WindowTest, BothBarsStartAtZeroAndOnlyTheOverallOneIsShown) {
  EXPECT_TRUE(window->pbar_current()->isHidden());
  EXPECT_EQ(window->pbar_current()->value(), 0);
  EXPECT_EQ(window->pbar_current()->maximum(), 0) << "busy style";
  EXPECT_FALSE(window->pbar_total()->isHidden());
  EXPECT_EQ(window->pbar_total()->value(), 0);
  EXPECT_EQ(window->pbar_total()->maximum(), 100);
}

// The status text carries a tag, and plain text format must show it as typed.
TEST_F(WindowTest, StatusViewDrivesTheStatusLineBarsAndLoadControls) {
  window->setStatusText("Загрузка <b>фондов</b>");
  EXPECT_EQ(window->statusText(), "Загрузка <b>фондов</b>");
  EXPECT_EQ(window->lbl_dwn_message()->textFormat(), Qt::PlainText);

  // Percentages are rounded to the nearest whole value: 12.5 goes up to 13 and 99.4 down to 99.
  // The final 0.0 after 100 checks that the bar can be set back down.
  const std::pair<double, int> steps[] = {{12.5, 13}, {99.4, 99}, {100.0, 100}, {0.0, 0}};
  for (const auto& [percent, shown] : steps) {
    window->setTotalProgress(percent);
    EXPECT_EQ(window->pbar_total()->value(), shown) << percent;
  }

  window->setBusyVisible(true);
  EXPECT_TRUE(window->pbar_current()->isVisible());
  window->setBusyVisible(false);
  EXPECT_TRUE(window->pbar_current()->isHidden());

  // One call must switch the load button and the File menu's load action together.
  window->setLoadControlsEnabled(false);
  EXPECT_FALSE(window->pb_download()->isEnabled());
  EXPECT_FALSE(window->DownLoad()->isEnabled());
  window->setLoadControlsEnabled(true);
  EXPECT_TRUE(window->pb_download()->isEnabled());
  EXPECT_TRUE(window->DownLoad()->isEnabled());
}

// The load button is neither default nor auto-default, so Return and Enter in either field press
// nothing, and no dialog is asked or shown.
TEST_F(WindowTest, ReturnDoesNotPressTheLoadButton) {
  activate();
  EXPECT_FALSE(window->pb_download()->isDefault());
  EXPECT_FALSE(window->pb_download()->autoDefault());
  QSignalSpy pressed(window->pb_download(), &QPushButton::clicked);
  window->tf_pwd()->setFocus();
  QTest::keyClick(window->tf_pwd(), Qt::Key_Return);
  QTest::keyClick(window->tf_pwd(), Qt::Key_Enter);
  QTest::keyClick(window->tf_access_code(), Qt::Key_Return);
  EXPECT_EQ(pressed.count(), 0);
  EXPECT_TRUE(dialogs.messages.isEmpty());
  EXPECT_TRUE(dialogs.asked.empty());
}

// Focus starts in the password field, and Tab visits the two fields and the two buttons before
// wrapping around. Labels and the logo canvas take no focus, so Tab skips them.
TEST_F(WindowTest, TabMovesThroughTheFieldsAndButtonsOnly) {
  activate();
  EXPECT_EQ(QApplication::focusWidget(), window->tf_pwd());
  const QWidget* expected[] = {window->tf_access_code(), window->pb_download(), window->pb_close(),
                               window->tf_pwd()};
  for (const QWidget* next : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
  }
  EXPECT_EQ(window->cnv_logo_crd()->focusPolicy(), Qt::NoFocus);
}

// Escape typed in a field must click the close button exactly once, which hides the window.
TEST_F(WindowTest, EscapeActsAsTheCloseButton) {
  activate();
  QSignalSpy pressed(window->pb_close(), &QPushButton::clicked);
  QTest::keyClick(window->tf_access_code(), Qt::Key_Escape);
  EXPECT_EQ(pressed.count(), 1);
  EXPECT_FALSE(window->isVisible());
}

// Closing hides the window without calling the quit handler; quitting goes through the File menu's
// quit command.
TEST_F(WindowTest, CloseButtonClosesTheWindow) {
  QTest::mouseClick(window->pb_close(), Qt::LeftButton);
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(quitCodes.empty()) << "closing is not quitting";
}

TEST_F(WindowTest, MenusHaveTheirItemsInOrder) {
  struct Item {
    QString name;
    QString caption;
    QKeySequence shortcut;
  };
  // The menu bar holds exactly two top-level actions, each carrying one menu.
  const QList<QAction*> menus = window->menuBar()->actions();
  ASSERT_EQ(menus.size(), 2);
  EXPECT_EQ(menus[0]->menu(), window->FileMenu());
  EXPECT_EQ(menus[1]->menu(), window->EditMenu());
  EXPECT_EQ(window->FileMenu()->title(), "&File");
  EXPECT_EQ(window->EditMenu()->title(), "&Edit");

  // A caption of "-" marks a separator, whose text is not compared. An ASSERT inside the lambda
  // leaves only the lambda, so a wrong count in one menu still lets the other menu be checked.
  auto check = [](QMenu* menu, const std::vector<Item>& items) {
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
      SCOPED_TRACE(items[i].name.toStdString());
      EXPECT_EQ(actions[i]->objectName(), items[i].name);
      EXPECT_EQ(actions[i]->isSeparator(), items[i].caption == "-");
      if (items[i].caption != "-") {
        EXPECT_EQ(actions[i]->text(), items[i].caption);
      }
      EXPECT_EQ(actions[i]->shortcut(), items[i].shortcut);
      EXPECT_TRUE(actions[i]->isVisible());
      EXPECT_TRUE(actions[i]->isEnabled());
    }
  };
  check(window->FileMenu(), {{"DownLoad", "&Download from File", {}},
                             {"FileRestore", "Восстановить базу данных…", {}},
                             {"FileQuit", "&Quit", QKeySequence(Qt::CTRL | Qt::Key_Q)}});
  check(window->EditMenu(), {{"EditUndo", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
                             {"EditSeparator1", "-", {}},
                             {"EditCut", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X)},
                             {"EditCopy", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
                             {"EditPaste", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V)},
                             {"EditClear", "&Delete", {}},
                             {"EditSeparator2", "-", {}},
                             {"EditSelectAll", "Select &All", QKeySequence(Qt::CTRL | Qt::Key_A)}});
  // The quit role lets Qt move the command into the platform's application menu where one exists.
  EXPECT_EQ(window->FileQuit()->menuRole(), QAction::QuitRole);
  // The separators are exposed as actions at positions 1 and 6 of the Edit menu.
  EXPECT_EQ(window->EditSeparator1(), window->EditMenu()->actions()[1]);
  EXPECT_EQ(window->EditSeparator2(), window->EditMenu()->actions()[6]);
}

// Each step triggers one Edit action on the focused field and checks its text and selection. Clear
// deletes the selection, Undo brings back "code" still selected, Cut empties the field and fills
// the clipboard, and Paste puts "code" back with nothing selected.
TEST_F(WindowTest, EditCommandsActOnTheFocusedField) {
  activate();
  QLineEdit* field = window->tf_access_code();
  field->setText("code");
  field->setFocus();
  // The clipboard is cleared first, so its final "code" can only have come from Copy or Cut.
  QApplication::clipboard()->clear();

  struct Step {
    QAction* action;
    QString text;
    QString selected;
  };
  const Step steps[] = {
      {window->EditSelectAll(), "code", "code"},
      {window->EditCopy(), "code", "code"},
      {window->EditClear(), "", ""},
      {window->EditUndo(), "code", "code"},
      {window->EditSelectAll(), "code", "code"},
      {window->EditCut(), "", ""},
      {window->EditPaste(), "code", ""},
  };
  for (const Step& s : steps) {
    s.action->trigger();
    EXPECT_EQ(field->text(), s.text) << s.action->objectName().toStdString();
    EXPECT_EQ(field->selectedText(), s.selected) << s.action->objectName().toStdString();
  }
  EXPECT_EQ(QApplication::clipboard()->text(), "code");
  EXPECT_TRUE(window->tf_pwd()->text().isEmpty()) << "only the focused field is edited";
}

// Copy and Cut on the masked password field must leave the clipboard's earlier text as it was.
TEST_F(WindowTest, PasswordNeverReachesTheClipboard) {
  activate();
  window->tf_pwd()->setText("secret");
  window->tf_pwd()->setFocus();
  QApplication::clipboard()->setText("before");
  window->EditSelectAll()->trigger();
  window->EditCopy()->trigger();
  window->EditCut()->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "before");
}

// Ctrl+A and Ctrl+Z typed in a field are handled by the field, so the menu's Select All action is
// not triggered. With focus on a button, the same Ctrl+A reaches the menu action instead.
TEST_F(WindowTest, FieldsKeepTheirOwnEditingShortcutsAndTheMenuTakesTheRest) {
  activate();
  QSignalSpy selectAll(window->EditSelectAll(), &QAction::triggered);
  QLineEdit* field = window->tf_access_code();
  field->setFocus();
  QTest::keyClicks(field, "abc");
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(field->selectedText(), "abc");
  QTest::keyClick(field, Qt::Key_Delete);
  // Undo must restore the text that Delete removed.
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(field->text(), "abc");
  EXPECT_EQ(selectAll.count(), 0) << "the field handled its own shortcut";

  window->pb_download()->setFocus();
  QTest::keyClick(window->pb_download(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(selectAll.count(), 1);
}

// The quit action handler returns true and quits with code 0. Then the Ctrl+Q shortcut, which
// needs an active window, quits again with 0.
TEST_F(WindowTest, QuitQuitsWithExitCodeZero) {
  EXPECT_TRUE(window->_FileQuit_Action());
  EXPECT_EQ(quitCodes, std::vector<int>{0});

  activate();
  QTest::keyClick(window->tf_pwd(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(quitCodes, (std::vector<int>{0, 0}));
}

// logo_mvd must hand out the same pixmap object on every call. The canvas's backdrop shares that
// pixmap's data (same cache key), and its device-independent size equals the canvas's 134x137.
TEST_F(WindowTest, LogoIsTheSharedPictureAtTheCanvasSize) {
  const QPixmap& logo = logo_mvd();
  ASSERT_FALSE(logo.isNull());
  EXPECT_EQ(window->cnv_logo_crd()->backdrop().cacheKey(), logo.cacheKey());
  EXPECT_EQ(logo.deviceIndependentSize().toSize(), QSize(134, 137));
  EXPECT_EQ(&logo_mvd(), &logo);
  // The canvas does not fill its own background.
  EXPECT_FALSE(window->cnv_logo_crd()->autoFillBackground());
}

// A dark desktop theme does not reach the window: its texts stay black and blue on its own light
// background and white fields, whether the theme was dark when it opened or turned dark later.
TEST_F(WindowTest, KeepsItsLightColoursOnADarkTheme) {
  const QPalette saved = QApplication::palette();
  // The destructor puts the application palette back even when an ASSERT below ends the test
  // early.
  struct RestorePalette {
    QPalette palette;
    ~RestorePalette() { QApplication::setPalette(palette); }
  } restore{saved};
  // This constructor takes the button colour and then the window colour, which is why the check
  // below expects a window colour of (42, 42, 42).
  QPalette dark(QColor(53, 53, 53), QColor(42, 42, 42));
  dark.setColor(QPalette::WindowText, Qt::white);
  dark.setColor(QPalette::ButtonText, Qt::white);
  dark.setColor(QPalette::Text, Qt::white);
  dark.setColor(QPalette::Base, QColor(30, 30, 30));

  // Empty places of the content area, and a dark and a blue text's boxes.
  const QPoint background(605, 300);
  const QRect blackText(628, 6, 176, 57);   // Label1
  const QRect blueText(142, 14, 455, 196);  // Label4

  // The window is rebuilt for each case: once created under the dark palette, and once created
  // under the normal palette and switched to dark afterwards.
  for (const bool darkAtOpening : {true, false}) {
    SCOPED_TRACE(darkAtOpening ? "dark when the window opened" : "dark while it was open");
    // The old window is destroyed before the palette changes, so the new one is built under the
    // palette of its own case.
    window.reset();
    QApplication::setPalette(darkAtOpening ? dark : saved);
    window = std::make_unique<w_start>(dbmarvolt, volume0.path(), &dialogs);
    if (!darkAtOpening) QApplication::setPalette(dark);
    // Confirms the dark theme is in effect before the window's colours are judged.
    ASSERT_EQ(QApplication::palette().color(QPalette::Window), QColor(42, 42, 42));

    // Lightness 200 or more, out of 255, counts as light.
    EXPECT_GE(window->palette().color(QPalette::Window).lightness(), 200);
    EXPECT_EQ(window->palette().color(QPalette::WindowText), QColor(Qt::black));
    for (QLabel* label :
         {window->Label1(), window->Label2(), window->Label3(), window->lbl_dwn_message()}) {
      EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::black))
          << label->objectName().toStdString();
    }
    for (QLabel* label : {window->Label4(), window->Label5()}) {
      EXPECT_EQ(label->palette().color(QPalette::WindowText), kBlue)
          << label->objectName().toStdString();
    }
    for (QLineEdit* field : {window->tf_pwd(), window->tf_access_code()}) {
      EXPECT_EQ(field->palette().color(QPalette::Base), QColor(Qt::white));
      EXPECT_EQ(field->palette().color(QPalette::Text), QColor(Qt::black));
    }
    for (QPushButton* button : {window->pb_download(), window->pb_close()}) {
      EXPECT_GE(button->palette().color(QPalette::Button).lightness(), 200);
      EXPECT_EQ(button->palette().color(QPalette::ButtonText), QColor(Qt::black));
    }

    // As drawn: a light background, dark text in Label1, the blue of Label4.
    const QImage shot = window->centralWidget()->grab().toImage();
    // The grab is in the central widget's coordinates, the same ones used by the control table.
    // Label1's box must contain some pixel darker than lightness 80, and Label4's box at least one
    // pixel of exactly kBlue.
    EXPECT_GE(shot.pixelColor(background).lightness(), 200);
    int darkest = 255;
    for (int y = blackText.top(); y <= blackText.bottom(); ++y)
      for (int x = blackText.left(); x <= blackText.right(); ++x)
        darkest = std::min(darkest, shot.pixelColor(x, y).lightness());
    EXPECT_LT(darkest, 80);
    // The search stops at the first exactly blue pixel.
    bool blue = false;
    for (int y = blueText.top(); y <= blueText.bottom() && !blue; ++y)
      for (int x = blueText.left(); x <= blueText.right() && !blue; ++x)
        blue = shot.pixelColor(x, y) == kBlue;
    EXPECT_TRUE(blue);
  }
}

// A screen reader names each field by its label's text and each button by its caption, and never
// reads out the password.
TEST_F(WindowTest, ScreenReadersNameTheFieldsAndButtons) {
  // Each field must be named by its label's lines joined with spaces and linked to that label by a
  // Label relation. Buttons are named by their captions.
  struct Case {
    QWidget* control;
    QLabel* label;  // null for a button
    QAccessible::Role role;
    QString name;
  };
  const Case cases[] = {
      {window->tf_pwd(), window->Label1(), QAccessible::EditableText,
       specified::kPasswordLabel.join(' ')},
      {window->tf_access_code(), window->Label2(), QAccessible::EditableText,
       specified::kAccessCodeLabel.join(' ')},
      {window->pb_download(), nullptr, QAccessible::Button, specified::kDownloadButton},
      {window->pb_close(), nullptr, QAccessible::Button, specified::kCloseButton},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control->objectName().toStdString());
    // A widget with no accessible interface fails the test at once, before its role or name is
    // read.
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(c.control);
    ASSERT_TRUE(spoken);
    EXPECT_EQ(spoken->role(), c.role);
    EXPECT_EQ(spoken->text(QAccessible::Name), c.name);
    if (!c.label) continue;
    bool labelled = false;
    // The field passes if any of its Label relations points to the expected label object.
    for (const auto& [other, relation] : spoken->relations(QAccessible::Label))
      labelled = labelled || other->object() == c.label;
    EXPECT_TRUE(labelled) << "the label is the field's label";
  }

  // The accessible value of the masked field must not expose the typed password.
  window->tf_pwd()->setText("secret");
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(window->tf_pwd())
                   ->text(QAccessible::Value)
                   .contains("secret"));
}
