// SPDX-License-Identifier: MIT
// Test helper: the demo started in a fresh folder of files, as scripts/demo starts it in samples/, and the
// user's moves on its main window: choosing a file in the file list and clicking Parse.
#pragma once

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "demo/unit1.h"
#include "widgets/file_list.h"

namespace quirn::testing_support {

class TDemoFixture {
 public:
  // Writes the files (name to bytes), makes their folder the current one and shows a new main window.
  void Start(const QMap<QString, QByteArray>& files) {
    directory_ = std::make_unique<QTemporaryDir>();
    for (auto file = files.cbegin(); file != files.cend(); ++file)
      WriteFile(directory_->path() + "/" + file.key(), file.value());
    startDirectory_ = QDir::currentPath();
    QDir::setCurrent(directory_->path());
    TokenTotal = 0;
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void Stop() {
    form_.reset();
    QDir::setCurrent(startDirectory_);
    directory_.reset();
  }

  [[nodiscard]] TForm1& Form() const { return *form_; }
  [[nodiscard]] QString Folder() const { return QDir::currentPath(); }

  template <typename T = QWidget>
  T* Control(const char* name) const {
    auto* found = form_->findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) qFatal("no control %s", name);
    return found;
  }

  // A click on the file's row in FileListBox1.
  void ChooseFile(const QString& name) const {
    auto* files = Control<TFileListBox>("FileListBox1");
    int row = 0;
    while (row < files->count() && files->item(row)->text() != name)
      ++row;
    QVERIFY2(row < files->count(), qPrintable(name + " is not in the file list"));
    files->scrollToItem(files->item(row));
    QTest::mouseClick(files->viewport(), Qt::LeftButton, {},
                      files->visualItemRect(files->item(row)).center());
    QCOMPARE(files->SelectedName(), name);
  }
  // Returns when the click's handler has, that is after the whole run.
  void ClickParse() const { QTest::mouseClick(Control<QToolButton>("BitBtn1"), Qt::LeftButton); }

 private:
  static void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
  }

  std::unique_ptr<QTemporaryDir> directory_;
  QString startDirectory_;
  std::unique_ptr<TForm1> form_;
};

}  // namespace quirn::testing_support
