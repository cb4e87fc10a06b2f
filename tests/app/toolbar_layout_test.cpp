// The layout file of a main window's bars and panels, over a window with the
// player's component names on the offscreen platform: a changed layout comes
// back after "closing" (a new window loading the file), sections of another
// revision and nonsense values leave a usable window.
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionToolBar>
#include <QTest>
#include <QToolBar>
#include <map>

#include "app/toolbar_layout.h"
#include "platform/profile/vrl_profile.h"
#include "tests/support/temp_dir.h"

namespace vrl {
namespace {

// The window as designed: the menu bar, toolbars on lines 1 and 2, the two
// panels side by side at the bottom.
struct TWindow {
  QMainWindow w;
  QToolBar* tb1;
  QToolBar* tb2;
  QToolBar* tabEditor;
  QDockWidget* fileInfos;
  QDockWidget* cover;

  TWindow() {
    w.menuBar()->setObjectName("TBXToolbar4");
    w.menuBar()->addMenu("Program");
    w.setCentralWidget(new QLabel("playlists"));
    tb1 = Toolbar("TBXToolbar1", "Player controls");
    w.addToolBarBreak();
    tb2 = Toolbar("TBXToolbar2", "Tab controls");
    tabEditor = Toolbar("tbxTabEditor", "Tab editor");
    fileInfos = Dock("tbxFileInfos", "Fileinfos");
    cover = Dock("tbxCover", "Cover");
    w.splitDockWidget(fileInfos, cover, Qt::Horizontal);
    w.resize(700, 500);
    w.move(20, 20);
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
  }
  QToolBar* Toolbar(const char* name, const char* title) {
    auto* tb = new QToolBar(title, &w);
    tb->setObjectName(name);
    tb->addAction(QString(title) + " A");
    tb->addAction("B");
    w.addToolBar(Qt::TopToolBarArea, tb);
    return tb;
  }
  QDockWidget* Dock(const char* name, const char* title) {
    auto* dw = new QDockWidget(title, &w);
    dw->setObjectName(name);
    dw->setWidget(new QLabel(title));
    w.addDockWidget(Qt::BottomDockWidgetArea, dw);
    return dw;
  }
  // Floats a toolbar by dragging its handle out of every dock, as a user does.
  void DragOut(QToolBar* tb, QPoint globalTarget) {
    QStyleOptionToolBar opt;
    opt.initFrom(tb);
    opt.features = QStyleOptionToolBar::Movable;
    opt.toolBarArea = w.toolBarArea(tb);
    opt.state |= QStyle::State_Horizontal;
    const QPoint handle = tb->style()->subElementRect(QStyle::SE_ToolBarHandle, &opt, tb).center();
    QTest::mousePress(tb, Qt::LeftButton, {}, handle);
    // Leaving the toolbar's line first tears it off instead of moving it along the line.
    const QPoint start = tb->mapToGlobal(handle);
    for (const QPoint& global : {start + QPoint(0, 120), globalTarget + QPoint(0, 10), globalTarget}) {
      QMouseEvent move(QEvent::MouseMove, tb->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton, {});
      QApplication::sendEvent(tb, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, tb->mapFromGlobal(globalTarget), globalTarget, Qt::LeftButton,
                        Qt::NoButton, {});
    QApplication::sendEvent(tb, &release);
  }
  void Settle() {
    QApplication::processEvents();
    w.layout()->activate();
    QApplication::processEvents();
  }
};

std::map<std::string, std::string> Section(const std::string& path, const std::string& section) {
  TIniFile ini(path);
  std::map<std::string, std::string> out;
  for (const std::string& key : ini.ReadSection(section)) out[key] = ini.ReadString(section, key, "");
  return out;
}

TEST(ToolbarLayout, DesignedLayoutIsWrittenWithAllKeys) {
  test::TempDir dir;
  TWindow a;
  const std::string file = dir.File("toolbar.ini");
  ASSERT_TRUE(SaveToolbarLayout(a.w, file));
  const std::map<std::string, std::string> menu = {
      {"Rev", "2000"}, {"Visible", "1"}, {"DockedTo", "tbxToolBarDock"}, {"LastDock", "tbxToolBarDock"},
      {"DockRow", "0"}, {"DockPos", "0"}, {"FloatLeft", "0"}, {"FloatTop", "0"}};
  EXPECT_EQ(Section(file, "toolbarTBXToolbar4"), menu);
  struct TExpected {
    const char* section;
    const char* dock;
    const char* row;
  };
  for (const TExpected& e : {TExpected{"toolbarTBXToolbar1", "tbxToolBarDock", "1"},
                             TExpected{"toolbarTBXToolbar2", "tbxToolBarDock", "2"},
                             TExpected{"toolbartbxTabEditor", "tbxToolBarDock", "2"},
                             TExpected{"toolbartbxFileInfos", "tbxPanelDockBottom", "0"},
                             TExpected{"toolbartbxCover", "tbxPanelDockBottom", "0"}}) {
    auto s = Section(file, e.section);
    EXPECT_EQ(s["Rev"], "2000") << e.section;
    EXPECT_EQ(s["Visible"], "1") << e.section;
    EXPECT_EQ(s["DockedTo"], e.dock) << e.section;
    EXPECT_EQ(s["LastDock"], e.dock) << e.section;
    EXPECT_EQ(s["DockRow"], e.row) << e.section;
  }
  EXPECT_LT(std::stoi(Section(file, "toolbarTBXToolbar2")["DockPos"]),
            std::stoi(Section(file, "toolbartbxTabEditor")["DockPos"]));
  EXPECT_LT(std::stoi(Section(file, "toolbartbxFileInfos")["DockPos"]),
            std::stoi(Section(file, "toolbartbxCover")["DockPos"]));

  // Nothing in the file: nothing changes.
  EXPECT_EQ(LoadToolbarLayout(a.w, dir.File("missing.ini")), 0);
  // A file that cannot be written: false, and no file.
  EXPECT_FALSE(SaveToolbarLayout(a.w, dir.File("no/such/folder/toolbar.ini")));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.File("no/such/folder/toolbar.ini"))));
}

TEST(ToolbarLayout, ChangedLayoutComesBack) {
  test::TempDir dir;
  const std::string file = dir.File("toolbar.ini");
  QPoint floatPlace;
  {
    TWindow a;
    a.cover->hide();
    // The tab controls move to a line of their own below the tab editor.
    a.w.addToolBarBreak();
    a.w.addToolBar(Qt::TopToolBarArea, a.tb2);
    // The file information goes to the top, below the toolbars.
    a.w.addDockWidget(Qt::TopDockWidgetArea, a.fileInfos);
    a.DragOut(a.tabEditor, a.w.mapToGlobal(QPoint(300, 250)));
    a.Settle();
    ASSERT_TRUE(a.tabEditor->isFloating());
    floatPlace = a.tabEditor->pos();
    ASSERT_TRUE(SaveToolbarLayout(a.w, file));
    EXPECT_EQ(Section(file, "toolbartbxTabEditor")["DockedTo"], "+");
    EXPECT_EQ(Section(file, "toolbartbxCover")["Visible"], "0");
    EXPECT_EQ(Section(file, "toolbarTBXToolbar2")["DockRow"], "2");
    EXPECT_EQ(Section(file, "toolbartbxFileInfos")["DockedTo"], "tbxPanelDockTop");
    EXPECT_EQ(Section(file, "toolbartbxFileInfos")["DockRow"], "0");
  }

  TWindow b;
  EXPECT_EQ(LoadToolbarLayout(b.w, file), 5);
  b.Settle();
  EXPECT_TRUE(b.cover->isHidden());
  EXPECT_FALSE(b.fileInfos->isHidden());
  EXPECT_EQ(b.w.dockWidgetArea(b.fileInfos), Qt::TopDockWidgetArea);
  EXPECT_TRUE(b.tabEditor->isFloating());
  EXPECT_EQ(b.tabEditor->pos(), floatPlace);
  EXPECT_FALSE(b.tb1->isFloating());
  EXPECT_FALSE(b.tb2->isFloating());
  EXPECT_GT(b.tb2->y(), b.tb1->y());
  EXPECT_TRUE(b.w.toolBarBreak(b.tb2));

  // Saved again, the file says the same (apart from the window's own state).
  const std::string again = dir.File("again.ini");
  ASSERT_TRUE(SaveToolbarLayout(b.w, again));
  for (const char* section : {"toolbarTBXToolbar4", "toolbarTBXToolbar1", "toolbarTBXToolbar2",
                              "toolbartbxTabEditor", "toolbartbxFileInfos", "toolbartbxCover"}) {
    auto first = Section(file, section), second = Section(again, section);
    for (const char* key : {"Rev", "Visible", "DockedTo", "LastDock", "DockRow", "FloatLeft", "FloatTop"})
      EXPECT_EQ(first[key], second[key]) << section << " " << key;
  }
}

TEST(ToolbarLayout, OtherRevisionsAndNonsenseLeaveAUsableWindow) {
  test::TempDir dir;
  const std::string file = dir.Write("toolbar.ini",
                                     "garbage without a section\n"
                                     "[toolbartbxCover]\nRev=1999\nVisible=0\nDockedTo=tbxPanelDockLeft\n"
                                     "[toolbarTBXToolbar2]\nRev=abc\nDockRow=9\n"
                                     "[toolbartbxFileInfos]\nRev=2000\nVisible=1\nDockedTo=+\n"
                                     "FloatLeft=-2000000000\nFloatTop=2000000000\nFloatWidth=99999999\nFloatHeight=-5\n"
                                     "[toolbarTBXToolbar1]\nRev=2000\nDockedTo=nowhere\nDockRow=-7\nVisible=1\n"
                                     "[toolbartbxTabEditor]\nRev=2000\nDockedTo=+\nLastDock=tbxToolBarDock\n"
                                     "FloatLeft=5000\nFloatTop=5000\n"
                                     "[toolbar]\nRev=2000\nState=!!not a window state!!\n");
  TWindow b;
  const QPoint tb2Before = b.tb2->pos();
  EXPECT_EQ(LoadToolbarLayout(b.w, file), 3);
  b.Settle();

  // Another revision, or no revision: as designed.
  EXPECT_FALSE(b.cover->isHidden());
  EXPECT_EQ(b.w.dockWidgetArea(b.cover), Qt::BottomDockWidgetArea);
  EXPECT_FALSE(b.cover->isFloating());
  EXPECT_EQ(b.tb2->pos(), tb2Before);

  // A panel floated far off every screen lands on one, no larger than it.
  ASSERT_TRUE(b.fileInfos->isFloating());
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(screen.contains(b.fileInfos->frameGeometry().topLeft())) << b.fileInfos->pos().x() << "," << b.fileInfos->pos().y();
  EXPECT_LE(b.fileInfos->width(), screen.width());

  // An unknown dock keeps the toolbar where it is; a floating toolbar whose
  // window state cannot be read stays docked.
  EXPECT_EQ(b.w.toolBarArea(b.tb1), Qt::TopToolBarArea);
  EXPECT_FALSE(b.tabEditor->isFloating());
  EXPECT_EQ(b.w.toolBarArea(b.tabEditor), Qt::TopToolBarArea);
  EXPECT_TRUE(b.tabEditor->isVisible());
}

}  // namespace
}  // namespace vrl
