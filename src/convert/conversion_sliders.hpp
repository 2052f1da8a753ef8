// The sliders of the conversion pages: the STL page's size slider (8 to 512 blocks, with an
// accessory beside it), the whole-number percent slider, and the two-knob range slider of a
// height layer, which shows the dragged value and writes its bound once, when the knob is let go.
// Each writes only through the callbacks it is given.
#pragma once

#include <QSlider>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "convert/slider_rules.hpp"

class QLabel;

namespace Tessaria::Convert {

// A horizontal slider over a real range, moving in steps of a hundredth.
class ContinuousSlider : public QSlider {
 public:
  ContinuousSlider(double lower, double upper, QWidget* parent = nullptr);
  double realValue() const;
  void setRealValue(double value);
  // Runs on every movement with the slider's real value.
  void onMoved(std::function<void(double)> moved);
};

class STLSizeSlider : public QWidget {
 public:
  // `write` gets every movement's whole size; `accessory` (may be null) stands at the right.
  STLSizeSlider(std::int64_t requestedSize, std::function<void(std::int64_t)> write,
                QWidget* accessory, std::string languageCode, QWidget* parent = nullptr);
  void setRequestedSize(std::int64_t size);
  ContinuousSlider* slider() const { return slider_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void(std::int64_t)> write_;
  std::string languageCode_;
  ContinuousSlider* slider_;
  QLabel* value_;
};

// 0 to 100 in whole numbers, written on every movement.
class CommitOnEndPercentSlider : public ContinuousSlider {
 public:
  CommitOnEndPercentSlider(std::int64_t value, std::function<void(std::int64_t)> write,
                           const QColor& tint, QWidget* parent = nullptr);
  void setPercent(std::int64_t value);
};

class HeightLayerRangeSlider : public QWidget {
 public:
  HeightLayerRangeSlider(double lower, double upper, const QColor& accent,
                         std::function<void(double)> writeLower,
                         std::function<void(double)> writeUpper, std::string languageCode,
                         double rangeLower = 0, double rangeUpper = 100, double knobSize = 18,
                         QWidget* parent = nullptr);
  // The bound values changed outside.
  void setBounds(double lower, double upper);
  double shownLower() const { return drag_.shownLower(lower_); }
  double shownUpper() const { return drag_.shownUpper(upper_); }
  QSize sizeHint() const override { return {200, 24}; }
  QSize minimumSizeHint() const override { return {40, 24}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  enum class Knob { none, lower, upper };
  void updateAccessibleValue();

  double lower_;
  double upper_;
  QColor accent_;
  std::function<void(double)> writeLower_;
  std::function<void(double)> writeUpper_;
  std::string languageCode_;
  double knobSize_;
  RangeSliderDrag drag_;
  Knob dragged_ = Knob::none;
  double pressX_ = 0;
};

}  // namespace Tessaria::Convert
