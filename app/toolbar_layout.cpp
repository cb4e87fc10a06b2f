/*
 * Saves and restores where a main window's named toolbars and dock panels sit, through an INI file
 * read and written with TIniFile. CurrentPlaces gathers each component's kind, area, visibility,
 * floating state and sizes, and NumberRows turns the window's geometry into line numbers and
 * offsets. SaveToolbarLayout writes one section per component plus the window's saved state.
 * LoadToolbarLayout lays the file's values over the current places. It then takes the docked
 * toolbars out and adds them back area by area with breaks between lines, and rebuilds the panels
 * with addDockWidget and splitDockWidget. Visibility, floating positions and dock sizes are set
 * last.
 */
#include "app/toolbar_layout.h"

#include <QDockWidget>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QToolBar>
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/profile/vrl_profile.h"

namespace vrl {
namespace {

// DockedTo value of a floating component; Load compares it exactly, while dock names are compared
// without case.
constexpr const char* kFloating = "+";

struct TDockName {
  const char* name;
  bool toolbar;
  int area;  // Qt::ToolBarArea or Qt::DockWidgetArea
};

// Each kind and area pair appears once, so DockName and DockArea are inverses over this table.
const TDockName kDocks[] = {
    {"tbxToolBarDock", true, Qt::TopToolBarArea},
    {"tbxToolBarDockLeft", true, Qt::LeftToolBarArea},
    {"tbxToolBarDockRight", true, Qt::RightToolBarArea},
    {"tbxToolBarDockBottom", true, Qt::BottomToolBarArea},
    {"tbxPanelDockTop", false, Qt::TopDockWidgetArea},
    {"tbxPanelDockLeft", false, Qt::LeftDockWidgetArea},
    {"tbxPanelDockRight", false, Qt::RightDockWidgetArea},
    {"tbxPanelDockBottom", false, Qt::BottomDockWidgetArea},
};

// An area not in the table gets the top toolbar dock or the bottom panel dock.
std::string DockName(bool toolbar, int area) {
  for (const TDockName& d : kDocks)
    if (d.toolbar == toolbar && d.area == area) return d.name;
  return toolbar ? "tbxToolBarDock" : "tbxPanelDockBottom";
}

// Compared without case: "TBXTOOLBARDOCK" gives TopToolBarArea. A name of the other kind
// ("tbxPanelDockTop" asked for a toolbar) gives nullopt.
std::optional<int> DockArea(bool toolbar, const std::string& name) {
  for (const TDockName& d : kDocks)
    if (d.toolbar == toolbar && QString::fromStdString(name).compare(QLatin1String(d.name), Qt::CaseInsensitive) == 0)
      return d.area;
  return std::nullopt;
}

// In top and bottom areas the lines run horizontally, so "across" is y and "along" is x; in left
// and right areas it is the reverse.
bool Horizontal(bool toolbar, int area) {
  return toolbar ? (area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea)
                 : (area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea);
}

// Where a component is or is to be.
struct TPlace {
  QWidget* widget = nullptr;
  bool toolbar = false;
  bool visible = true;
  bool floating = false;
  int area = 0;
  // Line in the area, counted from 0 (from 1 in the top toolbar area); pos is the pixel offset
  // along the line and only orders it.
  int row = 0;
  int pos = 0;
  QPoint floatPos;
  QSize dockSize;   // panels: size while docked
  QSize floatSize;  // panels: size while floating
};

// Only direct children with an object name, since the section name is built from it.
std::vector<QToolBar*> Toolbars(const QMainWindow& window) {
  std::vector<QToolBar*> out;
  for (QToolBar* tb : window.findChildren<QToolBar*>(Qt::FindDirectChildrenOnly))
    if (!tb->objectName().isEmpty()) out.push_back(tb);
  return out;
}

std::vector<QDockWidget*> Docks(const QMainWindow& window) {
  std::vector<QDockWidget*> out;
  for (QDockWidget* dw : window.findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly))
    if (!dw->objectName().isEmpty()) out.push_back(dw);
  return out;
}

// Rows and positions of the docked components of one kind, from where the
// window has laid them out: in each area, lines are counted across the area
// (toolbars also break where the window says a line starts).
void NumberRows(const QMainWindow& window, std::vector<TPlace>& places) {
  // Toolbar and dock areas share their numbers: keyed by kind and area.
  std::map<std::pair<bool, int>, std::vector<TPlace*>> byArea;
  // Floating components take no line; each kind and area is numbered on its own.
  for (TPlace& p : places)
    if (!p.floating) byArea[{p.toolbar, p.area}].push_back(&p);
  for (auto& [key, list] : byArea) {
    const int area = key.second;
    const bool horizontal = Horizontal(list.front()->toolbar, area);
    auto across = [&](const TPlace* p) { return horizontal ? p->widget->y() : p->widget->x(); };
    auto along = [&](const TPlace* p) { return horizontal ? p->widget->x() : p->widget->y(); };
    // Sorted across first, then along, so lines come in order and each line from its start.
    std::stable_sort(list.begin(), list.end(), [&](const TPlace* a, const TPlace* b) {
      if (across(a) != across(b)) return across(a) < across(b);
      return along(a) < along(b);
    });
    int row = 0;
    int lineStart = across(list.front());
    int lineExtent = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      TPlace* p = list[i];
      const int extent = horizontal ? p->widget->height() : p->widget->width();
      bool newLine = false;
      if (i > 0) {
        if (p->toolbar && window.toolBarBreak(static_cast<QToolBar*>(p->widget))) newLine = true;
        if (across(p) >= lineStart + std::max(1, lineExtent / 2)) newLine = true;
      }
      if (newLine) {
        ++row;
        lineStart = across(p);
        lineExtent = 0;
      }
      lineExtent = std::max(lineExtent, extent);
      p->row = row;
      p->pos = along(p);
    }
    // The menu bar holds line 0 of the top toolbar dock.
    if (list.front()->toolbar && area == Qt::TopToolBarArea)
      for (TPlace* p : list) p->row += 1;
  }
}

std::vector<TPlace> CurrentPlaces(const QMainWindow& window) {
  std::vector<TPlace> places;
  for (QToolBar* tb : Toolbars(window)) {
    TPlace p;
    p.widget = tb;
    p.toolbar = true;
    p.visible = !tb->isHidden();
    p.floating = tb->isFloating();
    p.area = window.toolBarArea(tb);
    // Gives a toolbar without an area a dock name that DockName finds.
    if (p.area == Qt::NoToolBarArea) p.area = Qt::TopToolBarArea;
    p.floatPos = tb->pos();
    places.push_back(p);
  }
  for (QDockWidget* dw : Docks(window)) {
    TPlace p;
    p.widget = dw;
    p.visible = !dw->isHidden();
    p.floating = dw->isFloating();
    p.area = window.dockWidgetArea(dw);
    if (p.area == Qt::NoDockWidgetArea) p.area = Qt::BottomDockWidgetArea;
    p.floatPos = dw->pos();
    (p.floating ? p.floatSize : p.dockSize) = dw->size();
    places.push_back(p);
  }
  NumberRows(window, places);
  return places;
}

// The available area of the screen nearest to r (none without screens).
std::optional<QRect> NearestScreen(const QRect& r) {
  std::optional<QRect> best;
  int64_t bestDistance = INT64_MAX;
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect a = screen->availableGeometry();
    if (a.isEmpty()) continue;
    // Squared distance from the centre of r to the screen's rectangle, 0 when inside, in 64 bits
    // so large stored coordinates cannot overflow. A centre at x 2000 against a screen ending at
    // 1919 gives dx 81.
    const int64_t cx = int64_t(r.x()) + r.width() / 2, cy = int64_t(r.y()) + r.height() / 2;
    const int64_t dx = cx < a.left() ? a.left() - cx : (cx > a.right() ? cx - a.right() : 0);
    const int64_t dy = cy < a.top() ? a.top() - cy : (cy > a.bottom() ? cy - a.bottom() : 0);
    const int64_t distance = dx * dx + dy * dy;
    // Strict less keeps the first screen on a tie.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = a;
    }
  }
  return best;
}

// A size that fits the screen, or an invalid size for values that make no sense.
QSize SaneSize(int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return {};
  // The limit comes from the screen nearest the origin, 4096 without screens: 5000 by 300 on a
  // 1920 by 1040 area gives 1920 by 300.
  const std::optional<QRect> screen = NearestScreen(QRect(0, 0, 1, 1));
  const int maxW = screen ? screen->width() : 4096, maxH = screen ? screen->height() : 4096;
  return QSize(std::min<int32_t>(w, maxW), std::min<int32_t>(h, maxH));
}

// Moves a floating component so that it lies on the screen nearest to where it
// was asked to go (as far as its size allows, its top-left corner always).
void MoveOnScreen(QWidget* w, QPoint pos) {
  QSize size = w->frameGeometry().size();
  // A window never shown has an empty frame; its size hint, at least 1 by 1, stands in for the
  // clamping.
  if (size.isEmpty()) size = w->sizeHint().expandedTo(QSize(1, 1));
  const QRect wanted(pos, size);
  const std::optional<QRect> screen = NearestScreen(wanted);
  if (screen) {
    // Screen 0..1919 and width 300 give maxX 1620, so x 1800 becomes 1620. A wider window gives
    // maxX at the left edge, and the max keeps the clamp's upper bound no lower than its lower
    // one.
    const int maxX = screen->right() + 1 - std::min(size.width(), screen->width());
    const int maxY = screen->bottom() + 1 - std::min(size.height(), screen->height());
    pos.setX(std::clamp(pos.x(), screen->left(), std::max(screen->left(), maxX)));
    pos.setY(std::clamp(pos.y(), screen->top(), std::max(screen->top(), maxY)));
  }
  w->move(pos);
}

int32_t Clamp32(int32_t v, int32_t lo, int32_t hi) { return std::clamp(v, lo, hi); }

}  // namespace

bool SaveToolbarLayout(const QMainWindow& window, const std::string& path, const std::string& prefix) {
  // Lays the window out first so the geometry read below matches what is shown.
  if (QLayout* layout = window.layout()) layout->activate();
  TIniFile ini(path);

  if (QWidget* bar = window.menuWidget(); bar && !bar->objectName().isEmpty()) {
    const std::string section = prefix + bar->objectName().toStdString();
    ini.WriteInteger(section, "Rev", kToolbarLayoutRev);
    ini.WriteBool(section, "Visible", true);
    ini.WriteString(section, "DockedTo", "tbxToolBarDock");
    ini.WriteString(section, "LastDock", "tbxToolBarDock");
    ini.WriteInteger(section, "DockRow", 0);
    ini.WriteInteger(section, "DockPos", 0);
    ini.WriteInteger(section, "FloatLeft", 0);
    ini.WriteInteger(section, "FloatTop", 0);
  }

  for (const TPlace& p : CurrentPlaces(window)) {
    const std::string section = prefix + p.widget->objectName().toStdString();
    const std::string dock = DockName(p.toolbar, p.area);
    ini.WriteInteger(section, "Rev", kToolbarLayoutRev);
    ini.WriteBool(section, "Visible", p.visible);
    ini.WriteString(section, "DockedTo", p.floating ? kFloating : dock);
    ini.WriteString(section, "LastDock", dock);
    // A floating component keeps the line it returns to in the file.
    ini.WriteInteger(section, "DockRow", p.floating ? ini.ReadInteger(section, "DockRow", 0) : p.row);
    ini.WriteInteger(section, "DockPos", p.floating ? ini.ReadInteger(section, "DockPos", 0) : p.pos);
    // A docked component keeps its last floating place in the file.
    ini.WriteInteger(section, "FloatLeft", p.floating ? p.floatPos.x() : ini.ReadInteger(section, "FloatLeft", 0));
    ini.WriteInteger(section, "FloatTop", p.floating ? p.floatPos.y() : ini.ReadInteger(section, "FloatTop", 0));
    if (!p.toolbar) {
      if (p.dockSize.isValid()) {
        ini.WriteInteger(section, "DockWidth", p.dockSize.width());
        ini.WriteInteger(section, "DockHeight", p.dockSize.height());
      }
      if (p.floatSize.isValid()) {
        ini.WriteInteger(section, "FloatWidth", p.floatSize.width());
        ini.WriteInteger(section, "FloatHeight", p.floatSize.height());
      }
    }
  }

  // The window's own state, kept for restoring floating toolbars, under the section named by the
  // prefix alone.
  ini.WriteInteger(prefix, "Rev", kToolbarLayoutRev);
  ini.WriteString(prefix, "State", window.saveState(kToolbarLayoutRev).toBase64().toStdString());
  return ini.UpdateFile();
}

int LoadToolbarLayout(QMainWindow& window, const std::string& path, const std::string& prefix) {
  // A missing file returns before the window is touched.
  if (!QFileInfo(QString::fromStdString(path)).isFile()) return 0;
  const TIniFile ini(path);
  if (QLayout* layout = window.layout()) layout->activate();

  std::vector<TPlace> places = CurrentPlaces(window);
  std::vector<bool> fromFile(places.size(), false);
  bool floatingToolbar = false;
  for (size_t i = 0; i < places.size(); ++i) {
    TPlace& p = places[i];
    const std::string section = prefix + p.widget->objectName().toStdString();
    // A section with another Rev leaves the component as it is and does not count.
    if (ini.ReadInteger(section, "Rev", 0) != kToolbarLayoutRev) continue;
    fromFile[i] = true;
    p.visible = ini.ReadBool(section, "Visible", p.visible);
    const std::string dockedTo = ini.ReadString(section, "DockedTo", "");
    const std::optional<int> lastArea = DockArea(p.toolbar, ini.ReadString(section, "LastDock", ""));
    const std::optional<int> area = DockArea(p.toolbar, dockedTo);
    if (dockedTo == kFloating) {
      p.floating = true;
      if (lastArea) p.area = *lastArea;
    } else if (area) {
      p.floating = false;
      p.area = *area;
    }  // an unknown dock keeps the component where it is
    // Clamped to keep stored numbers in a range; rows and positions only order, so their exact
    // values do not matter.
    p.row = Clamp32(ini.ReadInteger(section, "DockRow", p.row), -1000, 1000);
    p.pos = Clamp32(ini.ReadInteger(section, "DockPos", p.pos), -100000, 100000);
    p.floatPos = QPoint(Clamp32(ini.ReadInteger(section, "FloatLeft", 0), -1000000, 1000000),
                        Clamp32(ini.ReadInteger(section, "FloatTop", 0), -1000000, 1000000));
    if (!p.toolbar) {
      p.dockSize = SaneSize(ini.ReadInteger(section, "DockWidth", -1), ini.ReadInteger(section, "DockHeight", -1));
      p.floatSize = SaneSize(ini.ReadInteger(section, "FloatWidth", -1), ini.ReadInteger(section, "FloatHeight", -1));
    }
    if (p.toolbar && p.floating) floatingToolbar = true;
  }
  // Nothing applies, so nothing is rearranged.
  if (std::none_of(fromFile.begin(), fromFile.end(), [](bool b) { return b; })) return 0;

  // Only the window's own state can make a toolbar float; the places from the
  // keys are laid over it below, so it decides nothing else.
  if (floatingToolbar && ini.ReadInteger(prefix, "Rev", 0) == kToolbarLayoutRev) {
    const QByteArray state = QByteArray::fromBase64(QByteArray::fromStdString(ini.ReadString(prefix, "State", "")));
    if (!state.isEmpty()) window.restoreState(state, kToolbarLayoutRev);
  }

  // Toolbars: every docked one is placed again, area by area, line by line.
  std::map<int, std::vector<TPlace*>> toolbarAreas, dockAreas;
  for (TPlace& p : places) {
    if (p.toolbar) {
      auto* tb = static_cast<QToolBar*>(p.widget);
      // A toolbar the state made float stays floating; any other is docked again in its area.
      if (p.floating && tb->isFloating()) continue;
      p.floating = false;  // a floating toolbar the state did not restore goes back to its dock
      toolbarAreas[p.area].push_back(&p);
    } else {
      dockAreas[p.area].push_back(&p);
    }
  }
  auto byRowPos = [](const TPlace* a, const TPlace* b) {
    return a->row != b->row ? a->row < b->row : a->pos < b->pos;
  };
  // All toolbars of every area are removed first, so re-adding them in sorted order builds each
  // area's lines from scratch.
  for (auto& [area, list] : toolbarAreas) {
    std::stable_sort(list.begin(), list.end(), byRowPos);
    for (TPlace* p : list) window.removeToolBar(static_cast<QToolBar*>(p->widget));
  }
  for (auto& [area, list] : toolbarAreas) {
    const auto qtArea = static_cast<Qt::ToolBarArea>(area);
    for (size_t i = 0; i < list.size(); ++i) {
      // A break goes in wherever the row changes: rows 1, 1, 3 give two lines, not three.
      if (i > 0 && list[i]->row != list[i - 1]->row) window.addToolBarBreak(qtArea);
      window.addToolBar(qtArea, static_cast<QToolBar*>(list[i]->widget));
    }
  }

  // Panels: the docked ones line by line (side by side along the dock, lines
  // split across it); the floating ones go to their places.
  QList<QDockWidget*> sized;
  QList<int> widths, heights;
  for (auto& [area, list] : dockAreas) {
    std::stable_sort(list.begin(), list.end(), byRowPos);
    const auto qtArea = static_cast<Qt::DockWidgetArea>(area);
    const bool horizontal = Horizontal(false, area);
    const Qt::Orientation alongDock = horizontal ? Qt::Horizontal : Qt::Vertical;
    const Qt::Orientation acrossDock = horizontal ? Qt::Vertical : Qt::Horizontal;
    QDockWidget* lineFirst = nullptr;
    QDockWidget* previous = nullptr;
    int previousRow = 0;
    for (TPlace* p : list) {
      auto* dw = static_cast<QDockWidget*>(p->widget);
      // Docked first so the split calls work; a panel meant to float is docked in its place and
      // then floated, keeping a place to return to.
      dw->setFloating(false);
      if (!previous) {
        // The first panel of an area starts it, a new row is split off the first panel of the
        // previous line across the dock, and a panel on the same row is split beside the one
        // before it.
        window.addDockWidget(qtArea, dw, alongDock);
        lineFirst = dw;
      } else if (p->row != previousRow) {
        window.splitDockWidget(lineFirst, dw, acrossDock);
        lineFirst = dw;
      } else {
        window.splitDockWidget(previous, dw, alongDock);
      }
      previous = dw;
      previousRow = p->row;
      // Floating panels take their stored floating size; docked ones queue their size for
      // resizeDocks.
      if (p->floating) {
        dw->setFloating(true);
        if (p->floatSize.isValid()) dw->resize(p->floatSize);
      } else if (p->dockSize.isValid()) {
        sized.push_back(dw);
        widths.push_back(p->dockSize.width());
        heights.push_back(p->dockSize.height());
      }
    }
  }

  // Visibility and floating positions come after all placement; only components that are windows,
  // that is floating, are moved onto a screen.
  for (TPlace& p : places) {
    p.widget->setVisible(p.visible);
    if (p.floating && p.widget->isWindow()) MoveOnScreen(p.widget, p.floatPos);
  }
  // Widths and heights are passed in separate calls, one per orientation, for the docked panels
  // with a valid stored size.
  if (!sized.isEmpty()) {
    window.resizeDocks(sized, widths, Qt::Horizontal);
    window.resizeDocks(sized, heights, Qt::Vertical);
  }
  // Number of components whose section had the right Rev.
  return static_cast<int>(std::count(fromFile.begin(), fromFile.end(), true));
}

}  // namespace vrl
