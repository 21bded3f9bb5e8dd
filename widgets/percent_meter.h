// SPDX-License-Identifier: MIT
// TPercentMeter: a bar filled in proportion to a percentage from 0 to 100, labelled "NN%".
#pragma once

#include <QProgressBar>

namespace quirn {

class TPercentMeter : public QProgressBar {
  Q_OBJECT

 public:
  explicit TPercentMeter(QWidget* parent = nullptr);

  // Values below 0 show 0 and values above 100 show 100 (QProgressBar itself would ignore them).
  void setPercent(int percent);
  [[nodiscard]] int percent() const { return value(); }
};

}  // namespace quirn
