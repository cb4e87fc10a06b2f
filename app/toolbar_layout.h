#pragma once
// The layout file of a main window's bars and panels ("toolbar.ini").
//
// One section per component, named prefix + the component's objectName: the
// menu bar, every QToolBar and every QDockWidget that is a child of the window
// and has an object name. Each section holds
//   Rev        always 2000; a section with another value is not loaded
//   Visible    1 or 0
//   DockedTo   the dock the component sits in, or "+" when it floats
//   LastDock   the dock it sat in last (the one it returns to)
//   DockRow    its line in that dock (in the top toolbar dock, line 0 is the
//              menu bar's, so the toolbars start at 1)
//   DockPos    its offset along the line in pixels (orders the line)
//   FloatLeft, FloatTop   its outer top-left corner while floating
// and, for panels, DockWidth and DockHeight (size while docked) and
// FloatWidth and FloatHeight (size while floating). The docks are named
// "tbxToolBarDock" (toolbars at the top; "tbxToolBarDockLeft", "...Right",
// "...Bottom" for the other sides) and "tbxPanelDockTop", "tbxPanelDockLeft",
// "tbxPanelDockRight", "tbxPanelDockBottom" (panels).
//
// The menu bar is not movable: its section is written with fixed values and
// ignored when loading. A floating toolbar can be restored only through the
// window's own state, which the file keeps as the extra key "State" in the
// section named prefix alone.
//
// Window thread only.

#include <string>

class QMainWindow;

namespace vrl {

constexpr int kToolbarLayoutRev = 2000;

// Writes the layout of the window's components to path (atomically; other
// sections and lines of the file stay). False when the file cannot be written;
// the file is then as it was.
bool SaveToolbarLayout(const QMainWindow& window, const std::string& path,
                       const std::string& prefix = "toolbar");

// Restores what the file says for each component whose section has Rev 2000;
// components without such a section keep their place. A missing or unreadable
// file, or garbage in it, changes nothing. Values that make no sense are
// mended: an unknown dock name keeps the component where it is, rows and
// positions are only used to order, sizes are cut to what a screen holds, and
// a floating component is moved onto the screen nearest to its stored place.
// Returns the number of components whose section was applied.
int LoadToolbarLayout(QMainWindow& window, const std::string& path,
                      const std::string& prefix = "toolbar");

}  // namespace vrl
