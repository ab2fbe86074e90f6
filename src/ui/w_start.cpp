#include "ui/w_start.h"

#include "load/texts.h"
#include "ui/anchored_placement.h"
#include "ui/backdrop_canvas.h"
#include "ui/qt_dialogs.h"
#include "ui/window_placement.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QShortcut>

namespace {

const QColor kBlue(4, 51, 255);

// Text sizes are in the layout's own units (device-independent pixels), so that a text and its
// box scale together. A platform font wider than the layout was drawn for would cut the text off:
// such a text gets the largest smaller size at which it fits its box.
void setFittedFont(QLabel* label, int size, bool bold = false) {
  QFont font = QGuiApplication::font();
  font.setBold(bold);
  const QRect box = label->contentsRect();
  const int flags = Qt::TextWordWrap | static_cast<int>(label->alignment());
  for (int pixels = size; pixels >= 1; --pixels) {
    font.setPixelSize(pixels);
    const QRect needed = QFontMetrics(font).boundingRect(box, flags, label->text());
    if (needed.width() <= box.width() && needed.height() <= box.height()) break;
  }
  label->setFont(font);
}

// The window's own light palette: its texts are black and blue on a light window by design, so a
// dark desktop theme must not reach it. Every role of every group is set, so that nothing of the
// application's palette shows through, now or after a theme change while the window is open.
QPalette lightPalette() {
  const QColor grey(239, 239, 239);
  QPalette palette(grey, grey);
  palette.setColor(QPalette::Highlight, QColor(48, 140, 198));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::PlaceholderText, QColor(128, 128, 128));
  for (int group = 0; group < QPalette::NColorGroups; ++group) {
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
      const auto g = static_cast<QPalette::ColorGroup>(group);
      const auto r = static_cast<QPalette::ColorRole>(role);
      palette.setBrush(g, r, palette.brush(g, r));
    }
  }
  return palette;
}

// What a screen reader says for a control: its label's text as one line.
QString spokenName(const QString& text) { return text.split(texts::kEol).join(QLatin1Char(' ')); }

void setTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  widget->setPalette(palette);
}

}  // namespace

w_start::w_start(LoadController::Connection& dbmarvolt, QString volume0, Dialogs* dialogs)
    : mDbmarvolt(dbmarvolt),
      mVolume0(std::move(volume0)),
      mOwnDialogs(dialogs ? nullptr : std::make_unique<QtDialogs>(this)),
      mDialogs(dialogs ? dialogs : mOwnDialogs.get()),
      mQuit([](int exitCode) { QCoreApplication::exit(exitCode); }) {
  Layout();
  CreateControls();
  AddMenuHandlers();
  Label3_Opening();
  pbar_current_Opening();
  pbar_total_Opening();
  Event_Opening();
  show();
  mController->removeLeftoverTemp();
}

w_start::~w_start() {
  // The run and its handlers go before the controls they report to.
  mController.reset();
}

void w_start::Layout() {
  setObjectName(QStringLiteral("w_start"));
  setWindowTitle(QStringLiteral("Marvolt Downloader"));
  // An ordinary document window: title, close, minimise and maximise, no full-screen button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setMinimumSize(64, 64);
  setMaximumSize(32000, 32000);
  setPalette(lightPalette());

  mMenus = MainMenuBar::instance();
  setMenuBar(mMenus);

  mContent = new QWidget(this);
  mContent->setObjectName(QStringLiteral("content"));
  setCentralWidget(mContent);
  // Controls are placed against this size; the anchors keep them placed as it changes.
  mContent->resize(kContentSize);
  mAnchors = new AnchoredPlacement(mContent);

  const int menuHeight = mMenus->isNativeMenuBar() ? 0 : mMenus->sizeHint().height();
  resize(kContentSize.width(), kContentSize.height() + menuHeight);
}

void w_start::CreateControls() {
  const Qt::Edges topRight = Qt::TopEdge | Qt::RightEdge;
  const Qt::Edges leftBottom = Qt::LeftEdge | Qt::BottomEdge;
  const Qt::Edges leftTop = Qt::LeftEdge | Qt::TopEdge;
  const Qt::Edges rightBottom = Qt::RightEdge | Qt::BottomEdge;

  auto place = [this](QWidget* control, const char* name, QRect geometry, Qt::Edges edges) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(geometry);
    mAnchors->anchor(control, edges);
  };
  auto field = [&](const char* name, QRect geometry) {
    auto* edit = new QLineEdit(mContent);
    place(edit, name, geometry, topRight);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    edit->setPalette(palette);
    edit->setFrame(true);
    return edit;
  };
  auto label = [&](const char* name, QRect geometry, Qt::Edges edges, const QString& text,
                   const QColor& colour = Qt::black) {
    auto* l = new QLabel(mContent);
    place(l, name, geometry, edges);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setText(text);
    setTextColour(l, colour);
    return l;
  };
  auto button = [&](const char* name, QRect geometry, Qt::Edges edges, const QString& caption) {
    auto* b = new QPushButton(caption, mContent);
    place(b, name, geometry, edges);
    b->setDefault(false);
    b->setAutoDefault(false);
    b->setAccessibleName(caption);
    return b;
  };
  auto bar = [&](const char* name, QRect geometry) {
    auto* b = new QProgressBar(mContent);
    place(b, name, geometry, leftBottom);
    b->setTextVisible(false);
    return b;
  };

  m_tf_pwd = field("tf_pwd", {816, 19, 138, 22});
  m_tf_pwd->setEchoMode(QLineEdit::Password);

  m_Label1 = label(
      "Label1", {628, 6, 176, 57}, topRight,
      texts::lines({QStringLiteral("Введите пароль:"), QStringLiteral("(как зарегистрированы"),
                    QStringLiteral("на сайте Dravik Holding)")}));
  m_Label1->setAlignment(Qt::AlignRight | Qt::AlignTop);
  m_Label1->setBuddy(m_tf_pwd);
  m_tf_pwd->setAccessibleName(spokenName(m_Label1->text()));

  m_tf_access_code = field("tf_access_code", {816, 75, 138, 22});

  m_Label2 = label(
      "Label2", {628, 63, 176, 57}, topRight,
      texts::lines({QStringLiteral("Введите код доступа:"), QStringLiteral("(который вам прислали"),
                    QStringLiteral("из офиса Dravik Holding)")}));
  m_Label2->setAlignment(Qt::AlignRight | Qt::AlignTop);
  m_Label2->setBuddy(m_tf_access_code);
  m_tf_access_code->setAccessibleName(spokenName(m_Label2->text()));

  m_pb_download = button("pb_download", {708, 119, 223, 20}, topRight,
                         QStringLiteral("Загрузить данные из файла"));
  connect(m_pb_download, &QPushButton::clicked, this, [this] { pb_download_Pressed(); });

  m_Label3 = label("Label3", {616, 145, 358, 327}, topRight, QString());

  m_lbl_dwn_message =
      label("lbl_dwn_message", {36, 311, 561, 73}, leftBottom,
            QStringLiteral("Щелкните на кнопку \"Загрузить данные из файла\", чтобы начать процесс "
                           "загрузки информации в базу данных Marvolt"));

  // Busy style: a bar with no range runs its animation instead of showing a value.
  m_pbar_current = bar("pbar_current", {36, 403, 561, 20});
  m_pbar_current->setRange(0, 0);
  m_pbar_current->hide();

  m_pbar_total = bar("pbar_total", {36, 435, 561, 20});
  m_pbar_total->setRange(0, 100);

  m_Label4 = label("Label4", {142, 14, 455, 196}, leftTop,
                   texts::lines({QStringLiteral("Marvolt"), QStringLiteral("Downloader")}), kBlue);
  m_Label4->setAlignment(Qt::AlignRight | Qt::AlignTop);
  setFittedFont(m_Label4, 80, true);

  m_Label5 = label(
      "Label5", {36, 214, 561, 75}, leftTop,
      texts::lines({QStringLiteral("Загрузка данных по клиентам и консультантам из полученного из "
                                   "Dravik Holding файла."),
                    QStringLiteral("Загружаются все данные кроме: (1) библиотеки и (2) флаеров по "
                                   "упраляемым портфелям."),
                    QString(), QStringLiteral("© 2026 Dravik Holding. Все права защищены.")}),
      kBlue);
  setFittedFont(m_Label5, 12);

  mController = std::make_unique<LoadController>(*mDialogs, *this, mDbmarvolt, mVolume0);

  m_pb_close = button("pb_close", {874, 471, 80, 20}, rightBottom, QStringLiteral("Закрыть"));
  connect(m_pb_close, &QPushButton::clicked, this, [this] { pb_close_Pressed(); });
  // The cancel button: Escape anywhere in the window presses it.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setObjectName(QStringLiteral("escape"));
  connect(escape, &QShortcut::activated, m_pb_close, &QPushButton::click);

  m_cnv_logo_crd = new BackdropCanvas(mContent);
  place(m_cnv_logo_crd, "cnv_logo_crd", {6, 6, 134, 137}, leftTop);
  m_cnv_logo_crd->setBackdrop(logo_mvd());

  setTabOrder(m_tf_pwd, m_tf_access_code);
  setTabOrder(m_tf_access_code, m_pb_download);
  setTabOrder(m_pb_download, m_pb_close);
  m_tf_pwd->setFocus();
}

void w_start::pb_download_Pressed() { mController->pb_download_Pressed(); }

void w_start::Label3_Opening() {
  m_Label3->setText(texts::lines({
      QStringLiteral("1. Введите пароль, который вы используете для входа на портал/сайт Dravik "
                     "Holding."),
      QStringLiteral("2. Введите код доступа, который вам прислали из офиса Dravik Holding. Код "
                     "доступа всегда разный для каждого отдельного случая."),
      QStringLiteral("3. Щелкните на кнопку \"Загрузить данные из файла\"."),
      QStringLiteral("4. В открывшемся системном проводнике файлов найдите файл, который прислали "
                     "из офис Dravik Holding, выберите его и щелкните на кнопку \"Открыть\"."),
      QStringLiteral("5. Следите за загрузкой данных, пока процесс не завершится. Он может занять "
                     "от 1 до 5 минут."),
      QStringLiteral("6. В случае сбоев, сообщие в Dravik Holding."),
      QString(),
      QStringLiteral("Примечание. Программа загружает данные в вашу базу данных, которая должна "
                     "находится в программной папке по тропе C:/Applications/Marvolt. ") +
          QStringLiteral("Если основная программа Marvolt установлена на типовым образом, "
                         "обратитесь в Dravik Holding, как правильно загрузить данные в таком "
                         "исключительном случае."),
  }));
  setFittedFont(m_Label3, 12);
}

void w_start::pbar_current_Opening() { m_pbar_current->setValue(0); }

void w_start::pbar_total_Opening() { m_pbar_total->setValue(0); }

void w_start::pb_close_Pressed() { close(); }

void w_start::AddMenuHandlers() {
  connect(FileQuit(), &QAction::triggered, this, [this] { _FileQuit_Action(); });
  connect(DownLoad(), &QAction::triggered, this, [this] { _DownLoad_Action(); });
  connect(FileRestore(), &QAction::triggered, this, [this] { mController->restoreDatabase(); });
}

void w_start::Event_Opening() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  move(windowPlacement(screen->size(), mContent->size()));
}

bool w_start::_FileQuit_Action() {
  auto quit = [this] { mQuit(0); };
  // A run under way is stopped (when the user agrees) and cleaned up before the quit.
  if (mController->requestClose(quit)) quit();
  return true;
}

void w_start::endForSignal(int signal) {
  // A run that the signal caught after its last section committed has finished: the exit status
  // says so, as the status line does.
  const bool running = mController->runInProgress();
  mController->stopAndThen([this, signal, running] {
    mQuit(running && mController->lastRunFinished() ? 0 : 128 + signal);
  });
}

bool w_start::_DownLoad_Action() { return mController->_DownLoad_Action(); }

QString w_start::passwordText() const { return m_tf_pwd->text(); }

QString w_start::accessCodeText() const { return m_tf_access_code->text(); }

void w_start::setStatusText(const QString& text) { m_lbl_dwn_message->setText(text); }

QString w_start::statusText() const { return m_lbl_dwn_message->text(); }

void w_start::setTotalProgress(double percent) {
  m_pbar_total->setValue(qBound(0, qRound(percent), 100));
  // Runs may keep the main thread busy between updates: show the step now.
  m_pbar_total->repaint();
  m_lbl_dwn_message->repaint();
}

void w_start::setBusyVisible(bool visible) { m_pbar_current->setVisible(visible); }

void w_start::setLoadControlsEnabled(bool enabled) {
  m_pb_download->setEnabled(enabled);
  DownLoad()->setEnabled(enabled);
  FileRestore()->setEnabled(enabled);
}

void w_start::closeEvent(QCloseEvent* event) {
  if (!mController->requestClose([this] { close(); })) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}
