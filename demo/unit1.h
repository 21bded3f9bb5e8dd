// TForm1: the demo's main window, where the user picks a text file, parses it and is told its tokens.
#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "component/quirn.h"

class QCheckBox;
class QLabel;
class QToolButton;

namespace quirn {

class TDirectoryListBox;
class TDriveComboBox;
class TFileListBox;
class TFilterComboBox;

// The tokens counted in the current or last run; zero when the program starts.
extern std::int32_t TokenTotal;

// Quirn1's stored property values, read when the form is created.
extern const char* const Quirn1FormDescription;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The component, created with the form and configured from Quirn1FormDescription.
  TQuirn Quirn1;

  // The click of the Parse button: sets Quirn1 up for the selected file and runs it. Failures that
  // leave the run are shown in an error box; none leaves this handler.
  void BitBtn1Click();
  void Quirn1Begin();
  void Quirn1Scan();
  void Quirn1End();

 signals:
  // The window has closed for good: the program's life ends with it.
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void createControls();
  QLabel* createLabel1();
  QToolButton* createParseButton();
  void setTabOrderOfControls();
  void bindQuirn1();
  // What one Parse click asks for: the file (as shown, and its name's bytes) and the two boxes as they
  // were at the click.
  struct TParseRequest {
    QString Path;
    QByteArray Name;
    bool ShowParser = false;
    bool KeepDisplay = false;
  };
  void parseRequests(TParseRequest request);
  void runQuirn1(const QString& path);
  void showRunError(const QString& path, const QString& reason);
  [[nodiscard]] QString selectedPath() const;

  // What a Parse click sets on Quirn1, and the total of its run so far. A click during a run (a nested
  // run) overwrites them; they are put back when it returns, so the run below goes on, ends and
  // replays with its own file, switches and total.
  struct TRunSettings {
    ShortString Filename;
    ShortString FS;
    bool Visuals = false;
    bool KeepVisuals = false;
    std::int16_t Action = 0;
    ShortString Visualcaption;
    std::int32_t Total = 0;
  };
  [[nodiscard]] TRunSettings runSettings() const;
  void restoreRunSettings(const TRunSettings& settings);

  QLabel* Label1 = nullptr;
  TDriveComboBox* DriveComboBox1 = nullptr;
  TDirectoryListBox* DirectoryListBox1 = nullptr;
  TFileListBox* FileListBox1 = nullptr;
  TFilterComboBox* FilterComboBox1 = nullptr;
  QToolButton* BitBtn1 = nullptr;
  QCheckBox* parser = nullptr;
  QCheckBox* keep = nullptr;

  // A run, and one run nested in it by a Parse click, at most; a click during the nested run is kept
  // and runs once that run is over, so clicking fast never nests runs deeper than two.
  static constexpr int kMostRunsAtOnce = 2;
  int runningExecutes_ = 0;                   // nested runs count too
  std::optional<TParseRequest> nextRequest_;  // the last click kept for after the nested run
  bool closeRequested_ = false;
};

}  // namespace quirn
