// SPDX-License-Identifier: MIT
// TPercentMeter: QProgressBar fixed to 0..100 with its text shown as the percentage.
#include "widgets/percent_meter.h"

#include <algorithm>

namespace quirn {

TPercentMeter::TPercentMeter(QWidget* parent) : QProgressBar(parent) {
  setRange(0, 100);
  setValue(0);
  setFormat(QStringLiteral("%p%"));
  setTextVisible(true);
  setAlignment(Qt::AlignCenter);
}

void TPercentMeter::setPercent(int percent) {
  int clamped = std::clamp(percent, 0, 100);
  if (clamped != value()) setValue(clamped);
}

}  // namespace quirn
