// TPictureButton: a push button with its picture above its caption, the classic bitmap button.
#pragma once

#include <QColor>
#include <QImage>
#include <QToolButton>

namespace quirn {

class TPictureButton : public QToolButton {
  Q_OBJECT

 public:
  explicit TPictureButton(QWidget* parent = nullptr);

  // Sets the picture from an image holding `numGlyphs` equal pictures side by side: the first is the
  // enabled look and the second, when present, the disabled look; with one picture the style derives the
  // disabled look. Pixels of the key colour are transparent.
  void setGlyph(const QImage& strip, int numGlyphs, QColor keyColor);
};

}  // namespace quirn
