/*
 * The settings dialog builds all its tabbed pages once in the constructor, fills the controls from
 * the Tsettings reference it holds, and copies them back only in Button1Click. The free helpers
 * create pages, groups and check boxes and hand each widget to a Qt parent and layout, so the
 * dialog's widget tree owns them. Slider signals keep the overlap and visibility labels in step,
 * and a flag records whether the visibility bar has moved since the constructor finished. The
 * add-on table is rebuilt from the list path on every program-initiated show and on "Refresh",
 * each time with a fresh TPluginManager.
 */
#include "app/dlg_settings.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/vrl_language.h"
#include "audio/plugin_manager.h"

namespace vrl {
namespace {

// Overlap range in milliseconds; it bounds the slider and the clamp in SetTransition, so a stored
// 50 shows as 100 and 20000 as 10000.
constexpr int kOverlapMin = 100;
constexpr int kOverlapMax = 10000;
// Visibility range for the transparency bar; the constructor clamps the stored value into it only
// for display.
constexpr int kTransparMin = 30;
constexpr int kTransparMax = 255;

// The icon comes from the parent's style, so it follows the platform theme; the fixed 24 x 24 size
// keeps rows from growing with the icon.
QLabel* PageImage(QWidget* parent, QStyle::StandardPixmap pixmap) {
  auto* image = new QLabel(parent);
  image->setPixmap(parent->style()->standardIcon(pixmap).pixmap(24, 24));
  image->setFixedSize(24, 24);
  return image;
}

// A page: its 24 x 24 image at the top left, then its groups from the top.
QVBoxLayout* NewPage(QTabWidget* pages, const QString& caption, const char* name,
                     QStyle::StandardPixmap pixmap) {
  auto* page = new QWidget(pages);
  page->setObjectName(QString::fromLatin1(name));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(PageImage(page, pixmap), 0, Qt::AlignLeft);
  pages->addTab(page, caption);
  return layout;
}

// The group gets no layout here; the caller must give it one before NewCheck, which adds through
// group->layout().
QGroupBox* NewGroup(QVBoxLayout* page, const QString& caption) {
  auto* group = new QGroupBox(caption, page->parentWidget());
  page->addWidget(group);
  return group;
}

// Requires that the group already has a layout; NewCheck appends the box below any boxes added
// before it.
QCheckBox* NewCheck(QGroupBox* group, const QString& caption, const char* name) {
  auto* box = new QCheckBox(caption, group);
  box->setObjectName(QString::fromLatin1(name));
  group->layout()->addWidget(box);
  return box;
}

// The box's entry for a stored language; a value it does not offer shows
// as "System", which is also what the program then follows.
int LanguageIndex(const std::string& language) {
  const auto* values = std::begin(kLanguageValues);
  const auto* found = std::find(values, std::end(kLanguageValues), language);
  // The pointer difference is the position in kLanguageValues, which is also the combo box index
  // because the items are added in the same order.
  return found == std::end(kLanguageValues) ? 0 : static_cast<int>(found - values);
}

QString OverlapText(int ms) {
  // Qualified tr so that the free function translates in the dialog's context, matching the texts
  // the class itself translates.
  return Tdlg_settingsForm::tr("Overlap (in ms): %1").arg(ms);
}

}  // namespace

Tdlg_settingsForm::Tdlg_settingsForm(Tsettings& settings, std::string addOnListPath, QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      addOnListPath_(std::move(addOnListPath)),
      addOnList_(std::make_unique<TPluginManager>(std::string())) {
  OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  setObjectName(QStringLiteral("dlg_settingsForm"));
  setWindowTitle(tr("Settings"));
  setModal(true);
  // Must run first: every control pointer used below is null until BuildControls creates it.
  BuildControls();

  // The controls start from the settings; nothing is written before OK.
  ComboBox1->setCurrentIndex(LanguageIndex(settings_.Language));
  CheckBox2->setChecked(settings_.InclSubDirs);
  CheckBox3->setChecked(settings_.TabPerFolder);
  CheckBox6->setChecked(settings_.Transparency);
  CheckResume->setChecked(settings_.ResumePlayback);
  bar_transparency->setValue(std::clamp<int32_t>(settings_.TransparValue, kTransparMin, kTransparMax));
  // setValue above emits valueChanged, which runs bar_transparencyChange and sets the flag;
  // resetting it here keeps the initial value from counting as a move.
  transparMoved_ = false;
  // Also sets ComboBox2 and the overlap label; an overlap outside 100 .. 10000 is clamped and that
  // clamped value is written on OK.
  SetTransition(TTransitionChoice{settings_.Crossfade, settings_.Overlap});
  // Four items, indices 0 to 3; a stored value outside that range shows as the nearer end.
  cmb_replaygain->setCurrentIndex(std::clamp<int32_t>(settings_.ReplayGainMode, 0, 3));
  // QSpinBox clamps to its range of -15 .. 15, so a stored 20 shows as 15 and OK writes 15.
  spin_preamp->setValue(settings_.ReplayGainPreamp);
  spin_fallback->setValue(settings_.ReplayGainFallback);
  chk_clipprevention->setChecked(settings_.ReplayGainClipPrevention);
}

Tdlg_settingsForm::~Tdlg_settingsForm() = default;

void Tdlg_settingsForm::BuildControls() {
  resize(372, 371);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // White top strip with the bold title.
  auto* top = new QWidget(this);
  top->setObjectName(QStringLiteral("PanelTop"));
  top->setAutoFillBackground(true);
  QPalette white = top->palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, Qt::black);
  top->setPalette(white);
  top->setMinimumHeight(33);
  auto* topLayout = new QHBoxLayout(top);
  topLayout->setContentsMargins(8, 4, 8, 4);
  auto* title = new QLabel(tr("Configuration..."), top);
  title->setObjectName(QStringLiteral("LabelTitle"));
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  topLayout->addWidget(title);
  topLayout->addStretch(1);
  topLayout->addWidget(PageImage(top, QStyle::SP_FileDialogDetailedView));
  outer->addWidget(top);

  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl1"));
  // Without scroll buttons every tab caption stays visible at once.
  PageControl->setUsesScrollButtons(false);
  auto* middle = new QVBoxLayout;
  middle->setContentsMargins(6, 6, 6, 0);
  middle->addWidget(PageControl);
  outer->addLayout(middle, 1);

  // "Allgemeines"
  QVBoxLayout* page = NewPage(PageControl, tr("General"), "TabSheet1", QStyle::SP_ComputerIcon);
  QGroupBox* group = NewGroup(page, tr("Language settings"));
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->addWidget(new QLabel(tr("Please choose a language..."), group));
  ComboBox1 = new QComboBox(group);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  // Each language by its own name, so that it is found whatever the texts
  // around it are in; the order is that of kLanguageValues.
  ComboBox1->addItems({tr("System"), QStringLiteral("English"), QStringLiteral("Deutsch")});
  groupLayout->addWidget(ComboBox1);
  auto* languageNote = new QLabel(tr("The language changes at the next start."), group);
  languageNote->setObjectName(QStringLiteral("LabelLanguageNote"));
  languageNote->setWordWrap(true);
  groupLayout->addWidget(languageNote);
  page->addStretch(1);

  // "Audio"
  page = NewPage(PageControl, tr("Audio"), "TabSheet2", QStyle::SP_MediaVolume);
  group = NewGroup(page, tr("Playback mode"));
  groupLayout = new QVBoxLayout(group);
  groupLayout->addWidget(new QLabel(tr("Please choose a mode..."), group));
  ComboBox2 = new QComboBox(group);
  ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
  // Index 0 is gapless and index 1 crossfading; Transition() and SetTransition() rely on this
  // order.
  ComboBox2->addItems({tr("Gapless playback"), tr("Crossfading")});
  groupLayout->addWidget(ComboBox2);
  group = NewGroup(page, tr("Fading (when chosen as the mode)"));
  groupLayout = new QVBoxLayout(group);
  // Placeholder text; the constructor's SetTransition call replaces it with the stored overlap.
  Label5 = new QLabel(OverlapText(kOverlapMin), group);
  Label5->setObjectName(QStringLiteral("Label5"));
  groupLayout->addWidget(Label5);
  TrackBar1 = new QSlider(Qt::Horizontal, group);
  TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
  TrackBar1->setRange(kOverlapMin, kOverlapMax);
  TrackBar1->setSingleStep(100);
  TrackBar1->setPageStep(1000);
  TrackBar1->setValue(kOverlapMin);
  groupLayout->addWidget(TrackBar1);
  // Any change, whether dragged, keyed or set by code, updates the label.
  connect(TrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });
  BuildLoudnessGroup(page);
  page->addStretch(1);

  // "PlugIns"
  page = NewPage(PageControl, tr("Plug-ins"), "TabSheet3", QStyle::SP_DriveCDIcon);
  group = NewGroup(page, tr("Plug-in manager"));
  groupLayout = new QVBoxLayout(group);
  // Starts with no rows; Button3Click sets the row count from the add-on list.
  lst_plugin = new QTableWidget(0, 3, group);
  lst_plugin->setObjectName(QStringLiteral("lst_plugin"));
  lst_plugin->setHorizontalHeaderLabels({tr("Extension"), tr("Plug-in"), tr("Description")});
  lst_plugin->verticalHeader()->hide();
  lst_plugin->setShowGrid(true);
  lst_plugin->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lst_plugin->setSelectionBehavior(QAbstractItemView::SelectRows);
  lst_plugin->setSelectionMode(QAbstractItemView::SingleSelection);
  lst_plugin->setWordWrap(false);
  lst_plugin->verticalHeader()->setDefaultSectionSize(lst_plugin->fontMetrics().height() + 4);
  lst_plugin->setColumnWidth(0, 60);
  lst_plugin->setColumnWidth(1, 80);
  lst_plugin->setColumnWidth(2, 165);
  lst_plugin->horizontalHeader()->setStretchLastSection(true);
  groupLayout->addWidget(lst_plugin, 1);
  auto* buttons = new QHBoxLayout;
  Button2 = new QPushButton(tr("Open config file"), group);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button3 = new QPushButton(tr("Refresh"), group);
  Button3->setObjectName(QStringLiteral("Button3"));
  // Keeps Enter from pressing these buttons, leaving it to the default "OK" button.
  Button2->setAutoDefault(false);
  Button3->setAutoDefault(false);
  buttons->addWidget(Button2);
  buttons->addWidget(Button3);
  buttons->addStretch(1);
  groupLayout->addLayout(buttons);
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });

  // "Playlisten"
  page = NewPage(PageControl, tr("Playlists"), "TabSheet4", QStyle::SP_FileDialogListView);
  group = NewGroup(page, tr("Start"));
  // The layout is reached later through group->layout(), so no pointer is kept.
  new QVBoxLayout(group);
  CheckResume = NewCheck(group, tr("Resume where the last run left off"), "CheckResume");
  page->addStretch(1);

  // "Drag && Drop"
  page = NewPage(PageControl, tr("Drag && Drop"), "TabSheet5", QStyle::SP_DirOpenIcon);
  group = NewGroup(page, tr("Drag && Drop of folders"));
  new QVBoxLayout(group);
  CheckBox1 = NewCheck(group, tr("Allow adding folders"), "CheckBox1");
  CheckBox2 = NewCheck(group, tr("Include subfolders"), "CheckBox2");
  CheckBox3 = NewCheck(group, tr("A tab of its own for each folder"), "CheckBox3");
  group = NewGroup(page, tr("Drag && Drop of files"));
  new QVBoxLayout(group);
  CheckBox4 = NewCheck(group, tr("Allow adding files"), "CheckBox4");
  CheckBox5 = NewCheck(group, tr("A new tab for each addition"), "CheckBox5");
  page->addStretch(1);

  // "Oberfläche"
  page = NewPage(PageControl, tr("Interface"), "TabSheet6", QStyle::SP_DesktopIcon);
  group = NewGroup(page, tr("Transparency"));
  groupLayout = new QVBoxLayout(group);
  CheckBox6 = new QCheckBox(tr("Make the main window translucent"), group);
  CheckBox6->setObjectName(QStringLiteral("CheckBox6"));
  groupLayout->addWidget(CheckBox6);
  auto* barRow = new QHBoxLayout;
  bar_transparency = new QSlider(Qt::Horizontal, group);
  bar_transparency->setObjectName(QStringLiteral("bar_transparency"));
  bar_transparency->setRange(kTransparMin, kTransparMax);
  bar_transparency->setValue(kTransparMax);
  lbl_transp1 = new QLabel(tr("Visibility: %1").arg(kTransparMax), group);
  lbl_transp1->setObjectName(QStringLiteral("lbl_transp1"));
  // Wide enough for four digits, so the label does not change width as the value moves between 30
  // and 255.
  lbl_transp1->setMinimumWidth(lbl_transp1->fontMetrics().horizontalAdvance(tr("Visibility: %1").arg(QStringLiteral("0000"))));
  barRow->addWidget(bar_transparency, 1);
  barRow->addWidget(lbl_transp1);
  groupLayout->addLayout(barRow);
  // Clicks only: the initial state set from the settings is no click.
  connect(CheckBox6, &QCheckBox::clicked, this, [this] { CheckBox6Click(); });
  // Fires for every value change, which is why the constructor clears the flag after its own
  // setValue.
  connect(bar_transparency, &QSlider::valueChanged, this, [this] { bar_transparencyChange(); });
  group = NewGroup(page, tr("Panels"));
  new QVBoxLayout(group);
  CheckBox7 = NewCheck(group, tr("Show tab panel"), "CheckBox7");
  page->addStretch(1);

  // Laid out without a setting behind them: shown as unavailable rather than
  // answering clicks that change nothing.
  for (QWidget* idle : {static_cast<QWidget*>(CheckBox1),
                        static_cast<QWidget*>(CheckBox4), static_cast<QWidget*>(CheckBox5),
                        static_cast<QWidget*>(CheckBox7)})
    idle->setEnabled(false);

  // Bottom strip with "OK".
  auto* bottom = new QWidget(this);
  bottom->setObjectName(QStringLiteral("PanelBottom"));
  bottom->setFixedHeight(51);
  auto* bottomLayout = new QHBoxLayout(bottom);
  bottomLayout->setContentsMargins(8, 8, 8, 8);
  bottomLayout->addStretch(1);
  Button1 = new QPushButton(tr("OK"), bottom);
  Button1->setObjectName(QStringLiteral("Button1"));
  // Enter anywhere in the dialog presses "OK" and so writes the settings.
  Button1->setDefault(true);
  bottomLayout->addWidget(Button1);
  outer->addWidget(bottom);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

void Tdlg_settingsForm::SetTransition(const TTransitionChoice& choice) {
  ComboBox2->setCurrentIndex(choice.Crossfade ? 1 : 0);
  TrackBar1->setValue(std::clamp<int32_t>(choice.OverlapMs, kOverlapMin, kOverlapMax));
  // Set directly because setValue emits no valueChanged when the value is unchanged, which would
  // leave the label stale.
  Label5->setText(OverlapText(TrackBar1->value()));
}

TTransitionChoice Tdlg_settingsForm::Transition() const {
  // Crossfade is true only for index 1; the overlap is passed on even in gapless mode.
  return TTransitionChoice{ComboBox2->currentIndex() == 1, TrackBar1->value()};
}

void Tdlg_settingsForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous shows come from the window system, such as restoring a minimised window; only
  // shows the program asks for reread the add-on list.
  if (!event->spontaneous()) FormShow();
}

void Tdlg_settingsForm::closeEvent(QCloseEvent* event) {
  // The window's close button keeps the changes, as "OK" does.
  if (isVisible()) {
    event->ignore();
    Button1Click();
    return;
  }
  QDialog::closeEvent(event);
}

void Tdlg_settingsForm::BuildLoudnessGroup(QVBoxLayout* page) {
  QGroupBox* group = NewGroup(page, QStringLiteral("ReplayGain"));
  auto* form = new QFormLayout(group);
  cmb_replaygain = new QComboBox(group);
  cmb_replaygain->setObjectName(QStringLiteral("cmb_replaygain"));
  cmb_replaygain->addItems({tr("Off"), tr("Track gain"), tr("Album gain"), tr("Automatic (album gain unless shuffled)")});
  form->addRow(tr("Mode:"), cmb_replaygain);
  // Both decibel boxes share the -15 .. 15 range and the " dB" suffix.
  auto decibels = [group](const char* name) {
    auto* spin = new QSpinBox(group);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(-15, 15);
    spin->setSuffix(QStringLiteral(" dB"));
    return spin;
  };
  spin_preamp = decibels("spin_preamp");
  form->addRow(tr("Preamp for tagged files:"), spin_preamp);
  spin_fallback = decibels("spin_fallback");
  form->addRow(tr("Gain for untagged files:"), spin_fallback);
  chk_clipprevention = new QCheckBox(tr("Prevent clipping (keep the tagged peak within full scale)"), group);
  chk_clipprevention->setObjectName(QStringLiteral("chk_clipprevention"));
  form->addRow(chk_clipprevention);
}

// Rereads the list file each time, so edits made since the last opening appear.
void Tdlg_settingsForm::FormShow() { Button3Click(); }

void Tdlg_settingsForm::Button1Click() {
  // A current index of -1, which a combo box reports when nothing is selected, is raised to 0, the
  // "System" entry.
  settings_.Language = kLanguageValues[std::max(0, ComboBox1->currentIndex())];
  settings_.InclSubDirs = CheckBox2->isChecked();
  settings_.TabPerFolder = CheckBox3->isChecked();
  settings_.Transparency = CheckBox6->isChecked();
  settings_.ResumePlayback = CheckResume->isChecked();
  // The opacity is the bar's only once the bar has moved: a stored value
  // outside the bar's range (edited by hand) survives OK untouched.
  if (transparMoved_) settings_.TransparValue = bar_transparency->value();
  const TTransitionChoice transition = Transition();
  settings_.Crossfade = transition.Crossfade;
  settings_.Overlap = transition.OverlapMs;
  // The index 0 .. 3 is stored as is, in the order the items were added.
  settings_.ReplayGainMode = cmb_replaygain->currentIndex();
  settings_.ReplayGainPreamp = spin_preamp->value();
  settings_.ReplayGainFallback = spin_fallback->value();
  settings_.ReplayGainClipPrevention = chk_clipprevention->isChecked();
  // Hides the dialog and makes exec() return Accepted, after all fields are written.
  accept();
}

void Tdlg_settingsForm::Button2Click() {
  // The stored path is turned into a QString with the local file name encoding, then into a file
  // URL; nothing happens if OpenUrl was emptied.
  if (OpenUrl) OpenUrl(QUrl::fromLocalFile(QFile::decodeName(addOnListPath_.c_str())));
}

void Tdlg_settingsForm::Button3Click() {
  // Clearing the rows first drops the old items before the previous list object is replaced.
  lst_plugin->setRowCount(0);
  addOnList_ = std::make_unique<TPluginManager>(addOnListPath_);
  const int count = addOnList_->EntryCount();
  lst_plugin->setRowCount(count);
  for (int i = 0; i < count; ++i) {
    const TFileType* entry = addOnList_->EntryAt(i);
    // One row per entry, columns in the header's order: extension, plug-in file, description.
    const std::string* fields[] = {&entry->Extension, &entry->PlugInFile, &entry->Description};
    for (int column = 0; column < 3; ++column)
      lst_plugin->setItem(i, column, new QTableWidgetItem(QString::fromUtf8(*fields[column])));
  }
}

void Tdlg_settingsForm::CheckBox6Click() {
  const bool on = CheckBox6->isChecked();
  // The bar and its label follow the box, but only on a click, not on the constructor's
  // setChecked.
  bar_transparency->setEnabled(on);
  lbl_transp1->setEnabled(on);
}

void Tdlg_settingsForm::bar_transparencyChange() {
  // Marks the bar as moved so that Button1Click writes its value.
  transparMoved_ = true;
  lbl_transp1->setText(tr("Visibility: %1").arg(bar_transparency->value()));
}

void Tdlg_settingsForm::TrackBar1Change() { Label5->setText(OverlapText(TrackBar1->value())); }

}  // namespace vrl
