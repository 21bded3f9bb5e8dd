// quirn_demo_pictures: renders the demo's windows to PNG files for the README, on any Qt platform.
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTimer>

#include "demo/unit1.h"
#include "widgets/file_list.h"

namespace {

// The window as the screen shows it, with a plain title bar drawn above the client area, since the
// offscreen platform draws no frames.
QImage WithTitleBar(QWidget& window) {
  const QPixmap client = window.grab();
  const int barHeight = 24;
  QImage image(client.width() + 2, client.height() + barHeight + 1, QImage::Format_RGB32);
  image.fill(QColor(0x3b, 0x4a, 0x5a));
  QPainter painter(&image);
  painter.drawPixmap(1, barHeight, client);
  painter.setPen(Qt::white);
  QFont font = window.font();
  font.setPointSize(9);
  painter.setFont(font);
  painter.drawText(QRect(8, 0, image.width() - 16, barHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   window.windowTitle());
  return image;
}

}  // namespace

// Usage: quirn_demo_pictures SAMPLES_DIR OUTPUT_DIR
int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  if (argc != 3) {
    qWarning("usage: quirn_demo_pictures SAMPLES_DIR OUTPUT_DIR");
    return 64;
  }
  const QString output = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
  QDir::setCurrent(QString::fromLocal8Bit(argv[1]));
  quirn::TForm1 form;
  form.show();
  auto* files = form.findChild<quirn::TFileListBox*>(QStringLiteral("FileListBox1"));
  for (int row = 0; row < files->count(); ++row)
    if (files->item(row)->text() == QStringLiteral("notes.txt")) files->setCurrentRow(row);
  QApplication::processEvents();
  const bool saved = WithTitleBar(form).save(output + QStringLiteral("/demo-main-window.png"));
  return saved ? 0 : 1;
}
