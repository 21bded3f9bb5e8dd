// The demo's main window: its stored controls, the Parse click and Quirn1's event handlers.
#include "demo/unit1.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QToolButton>
#include <exception>
#include <optional>
#include <utility>

#include "component/form_description.h"
#include "component/run_control.h"
#include "widgets/directory_list.h"
#include "widgets/drive_list.h"
#include "widgets/file_list.h"
#include "widgets/filter_list.h"
#include "widgets/focus_ring.h"
#include "widgets/picture_button.h"
#include "widgets/stored_control.h"

namespace quirn {

std::int32_t TokenTotal = 0;

const char* const Quirn1FormDescription = R"(object Quirn1: TQuirn
  QuoteChars = '"'
  ConvertCase = ccNone
  Action = 0
  StartLine = 0
  EndLine = 0
  MatchQuotes = True
  FilterQuotes = False
  OnBegin = Quirn1Begin
  OnEnd = Quirn1End
  OnScan = Quirn1Scan
  Visuals = True
  Visualcaption = 'TBrell Visuals'
  Visualleft = 1
  Visualtop = 1
  KeepVisuals = True
  OutputSeparator = ','
  OutputOverwrite = False
  StepMode = True
end
)";

namespace {

// A modal box with one "&OK" button; returns when the user closes it.
void ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text) {
  QMessageBox box(icon, caption, text, QMessageBox::NoButton, parent);
  box.setDefaultButton(box.addButton(QStringLiteral("&OK"), QMessageBox::AcceptRole));
  box.exec();
}

QString KindOfFile(mode_t mode) {
  if (S_ISFIFO(mode)) return QStringLiteral("a named pipe (FIFO)");
  if (S_ISCHR(mode)) return QStringLiteral("a character device");
  if (S_ISBLK(mode)) return QStringLiteral("a block device");
  if (S_ISDIR(mode)) return QStringLiteral("a directory");
  if (S_ISSOCK(mode)) return QStringLiteral("a socket");
  return QStringLiteral("a special file");
}

// Why the picked file is no file to parse, or nothing. The list shows regular files only, but the name
// may have become a FIFO or a device since it was listed, and opening one of those the usual way waits,
// for a writer or a device, with both windows frozen. So it is opened without waiting and asked what it
// is. A file that cannot be opened is left to the run, which reports it.
QString WhyNotAFile(const QByteArray& path) {
  const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat status {};
  const bool asked = ::fstat(fd, &status) == 0;
  ::close(fd);
  if (!asked || S_ISREG(status.st_mode)) return {};
  return QStringLiteral("It is %1, not a file.").arg(KindOfFile(status.st_mode));
}

}  // namespace

// The window is fixed in size, so it offers no maximise box; it can be minimised and closed.
TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("TQuirn Component Demo"));
  setFont(FormFont(true));  // bold, for every control
  move(130, 101);
  setFixedSize(435, 300);
  createControls();
  setTabOrderOfControls();
  TFocusRing::ShowFocusIn(this);
  bindQuirn1();
}

TForm1::~TForm1() = default;

// In creation order, which is also the stacking order. The stored sizes were measured for the classic
// font: a wider face widens a check box to show its caption, and the word-wrapped label takes the height
// its text needs.
void TForm1::createControls() {
  using enum TStoredFit;
  CreateStoredLayout(this, size());
  Label1 = Placed(createLabel1(), {"Label1", 22, 6, 216, 0, TAlign::alNone, HeightForWidth});
  DriveComboBox1 = Placed(new TDriveComboBox(this), {"DriveComboBox1", 13, 50, 145, 19});
  DirectoryListBox1 = Placed(new TDirectoryListBox(this), {"DirectoryListBox1", 12, 73, 145, 97});
  DirectoryListBox1->SetItemHeight(16);
  FileListBox1 = Placed(new TFileListBox(this), {"FileListBox1", 160, 73, 145, 97});
  FileListBox1->SetItemHeight(13);
  FilterComboBox1 = Placed(new TFilterComboBox(this), {"FilterComboBox1", 160, 172, 145, 21});
  FilterComboBox1->SetFilter(QStringLiteral("Text Files|*.txt|All files(*.*)|*.*"));
  BitBtn1 = Placed(createParseButton(), {"BitBtn1", 167, 220, 89, 26});
  parser = Placed(new QCheckBox(QStringLiteral("Show Parser"), this),
                  {"parser", 288, 204, 97, 17, TAlign::alNone, WidenToCaption});
  keep = Placed(new QCheckBox(QStringLiteral("Keep Display"), this),
                {"keep", 288, 226, 97, 17, TAlign::alNone, WidenToCaption});

  DriveComboBox1->SetDirList(DirectoryListBox1);
  DirectoryListBox1->SetFileList(FileListBox1);
  FilterComboBox1->SetFileList(FileListBox1);
}

QLabel* TForm1::createLabel1() {
  auto* label =
      new QLabel(QStringLiteral("Select a file and click the parse button to see TQuirn in action."), this);
  label->setWordWrap(true);
  return label;
}

QToolButton* TForm1::createParseButton() {
  auto* button = new TPictureButton(this);  // shows its focus as the visualiser's buttons do
  button->setText(QStringLiteral("&Parse"));
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);  // no picture
  button->setFocusPolicy(Qt::StrongFocus);
  connect(button, &QToolButton::clicked, this, &TForm1::BitBtn1Click);
  return button;
}

void TForm1::setTabOrderOfControls() {
  QWidget::setTabOrder(DriveComboBox1, DirectoryListBox1);
  QWidget::setTabOrder(DirectoryListBox1, FileListBox1);
  QWidget::setTabOrder(FileListBox1, FilterComboBox1);
  QWidget::setTabOrder(FilterComboBox1, BitBtn1);
  QWidget::setTabOrder(BitBtn1, parser);
  QWidget::setTabOrder(parser, keep);
}

// The stored values are a constant of this program, so a failure to read them is a fault of the build,
// which a test catches; it would leave the constructor before any event loop runs.
void TForm1::bindQuirn1() {
  TFormHandlers handlers;
  handlers.Events = {{"Quirn1Begin", [this] { Quirn1Begin(); }},
                     {"Quirn1Scan", [this] { Quirn1Scan(); }},
                     {"Quirn1End", [this] { Quirn1End(); }}};
  ReadForm(Quirn1FormDescription, Quirn1, handlers);
}

QString TForm1::selectedPath() const {
  return JoinPath(FileListBox1->Directory(), FileListBox1->SelectedName());
}

void TForm1::BitBtn1Click() {
  const QString path = selectedPath();
  const QByteArray name = FileListBox1->FileNameBytes();  // a name that is not UTF-8 keeps its bytes
  // A longer path would be cut to the component's 255 characters and name some other file.
  if (name.size() > static_cast<qsizetype>(ShortString::MaxLength)) {
    showRunError(path, QStringLiteral("Its path is longer than %1 bytes.").arg(ShortString::MaxLength));
    return;
  }
  if (const QString reason = name.isEmpty() ? QString() : WhyNotAFile(name); !reason.isEmpty()) {
    showRunError(path, reason);
    return;
  }
  TParseRequest request{path, name, parser->isChecked(), keep->isChecked()};
  if (runningExecutes_ >= kMostRunsAtOnce) {
    nextRequest_ = std::move(request);  // the last click counts
    return;
  }
  parseRequests(std::move(request));
}

// Runs the request, then each click kept meanwhile, in a loop at this depth of the stack. A click during
// a run nests its run in it; the run below gets its own file, switches and total back afterwards.
void TForm1::parseRequests(TParseRequest request) {
  std::optional<TRunSettings> outer;
  if (runningExecutes_ > 0) outer = runSettings();
  for (std::optional<TParseRequest> next = std::move(request); next && !closeRequested_;
       next = std::exchange(nextRequest_, std::nullopt)) {
    const std::string name = next->Name.toStdString();
    Quirn1.Filename = name;
    Quirn1.FS = " ,";
    Quirn1.SetVisuals(next->ShowParser);
    Quirn1.SetKeepVisuals(next->KeepDisplay);
    Quirn1.Action = 1;
    Quirn1.Visualcaption = "Parsing: " + name;
    runQuirn1(next->Path);
  }
  if (outer) restoreRunSettings(*outer);
}

TForm1::TRunSettings TForm1::runSettings() const {
  return {Quirn1.Filename,      Quirn1.FS, Quirn1.Visuals(), Quirn1.KeepVisuals(), Quirn1.Action,
          Quirn1.Visualcaption, TokenTotal};
}

// StepMode is left as the nested click made it: the demo never sets it.
void TForm1::restoreRunSettings(const TRunSettings& settings) {
  Quirn1.Filename = settings.Filename;
  Quirn1.FS = settings.FS;
  Quirn1.SetVisuals(settings.Visuals);
  Quirn1.SetKeepVisuals(settings.KeepVisuals);
  Quirn1.Action = settings.Action;
  Quirn1.Visualcaption = settings.Visualcaption;
  TokenTotal = settings.Total;
}

// Runs Quirn1, keeping every exception from the event loop. A close of the window asked for meanwhile
// takes effect once the outermost run has returned.
void TForm1::runQuirn1(const QString& path) {
  ++runningExecutes_;
  try {
    Quirn1.Execute();
  } catch (const std::exception& error) {  // EInOutError names the file and the system's reason
    showRunError(path, QString::fromLocal8Bit(error.what()));
  } catch (...) {
    showRunError(path, QStringLiteral("An unknown failure ended the run."));
  }
  --runningExecutes_;
  if (runningExecutes_ == 0 && closeRequested_) close();
}

void TForm1::showRunError(const QString& path, const QString& reason) {
  QString text = reason;
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  ShowBox(this, QMessageBox::Critical, QStringLiteral("Error"),
          QStringLiteral("Could not parse %1\n\n%2").arg(path, text));
}

void TForm1::Quirn1Begin() {
  TokenTotal = 0;
}

void TForm1::Quirn1Scan() {
  TokenTotal += Quirn1.TokenCount();
}

void TForm1::Quirn1End() {
  ShowBox(this, QMessageBox::Information, QStringLiteral("Information"),
          QStringLiteral("File contains %1 tokens").arg(TokenTotal));
}

// A close during a run takes effect once no run is left; the clicks kept for later are dropped, and a
// minimised visualiser comes back, so that the user sees the runs that the close waits for.
void TForm1::closeEvent(QCloseEvent* event) {
  if (runningExecutes_ > 0) {
    closeRequested_ = true;
    nextRequest_.reset();
    BringBackVisualsForm();
    event->ignore();
    return;
  }
  event->accept();
  emit closed();
}

}  // namespace quirn
