#pragma once
// A picture that answers a left click (the speaker images beside the volume bar).

#include <QLabel>
#include <QMouseEvent>
#include <functional>

namespace vrl {

class TClickableLabel : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> OnClick;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && OnClick) {
      OnClick();
      event->accept();
      return;
    }
    QLabel::mousePressEvent(event);
  }
};

}  // namespace vrl
