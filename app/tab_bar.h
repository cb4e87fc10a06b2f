#pragma once
// The tab strip of the playlist pages: a middle-button click closes the tab
// under the pointer (the window decides how); any other button drags the
// active tab, which moves to the place of the tab under the pointer while
// the pointer moves.

#include <QTabBar>
#include <QTabWidget>
#include <functional>

namespace vrl {

class TTabBar : public QTabBar {
  Q_OBJECT

 public:
  explicit TTabBar(QWidget* parent = nullptr);
  // Called with the index of the tab under a middle-button click.
  std::function<void(int index)> OnMiddleClick;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

// The page control: a tab widget over a TTabBar.
class TPageControl : public QTabWidget {
 public:
  explicit TPageControl(QWidget* parent = nullptr) : QTabWidget(parent), bar_(new TTabBar(this)) { setTabBar(bar_); }
  TTabBar* Bar() const { return bar_; }

 private:
  TTabBar* bar_;
};

}  // namespace vrl
