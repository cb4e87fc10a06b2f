#include "playlist/frm_playlist.h"

#include <QItemSelectionModel>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "playlist/vrl_playlist_collation.h"
#include "playlist/vrl_playlist_model.h"
#include "playlist/vrl_playlist_view.h"

namespace vrl {
namespace {

// The rows covered by a selection, ascending and without repeats.
std::vector<int32_t> RowsOf(const QItemSelection& selection) {
  std::vector<int32_t> rows;
  for (const QItemSelectionRange& range : selection)
    for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

using TRuns = std::vector<std::pair<int32_t, int32_t>>;

void AddToRuns(TRuns& runs, int32_t first, int32_t last) {
  if (!runs.empty() && first <= runs.back().second + 1)
    runs.back().second = std::max(runs.back().second, last);
  else
    runs.emplace_back(first, last);
}

}  // namespace

Tfrm_PlaylistForm::Tfrm_PlaylistForm(const TPlaylistLook& look, QWidget* parent, TRandomDraw draw)
    : QWidget(parent), rows_(std::move(draw)), filter_(FoldForSearch) {
  delegate_ = new TPlaylistDelegate(look, this);
  model_ = new TPlaylistModel(rows_, this);
  view_ = new TPlaylistView(*delegate_, this);
  view_->setObjectName(QStringLiteral("listbox1"));
  view_->setModel(model_);
  view_->setFont(delegate_->RowFont());
  SetLook(look);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);

  rows_.OnRowsChanged = [this](const TRowsChange& change) { RowsChanged(change); };
  // Bound for good, so that input given to the rows directly reaches the
  // window as well as input through the list.
  rows_.OnSelectRequest = [this](Tvrl_playlist_rows&, const TrackRef& track, int32_t row) {
    return Ask(OnSelectRequest, track, row);
  };
  rows_.OnPlayRequest = [this](Tvrl_playlist_rows&, const TrackRef& track, int32_t row) {
    return Ask(OnPlayRequest, track, row);
  };
  connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &Tfrm_PlaylistForm::ViewSelectionChanged);
  connect(view_, &QAbstractItemView::doubleClicked, this, [this] { PlaySelected(); });
  view_->OnEnter = [this] { PlaySelected(); };
  view_->OnDropRows = [this](int32_t target) { rows_.MoveSelectedRows(model_->SourceRow(target)); };
}

// The list and its model go first, while the rows they read still exist.
Tfrm_PlaylistForm::~Tfrm_PlaylistForm() {
  rows_.OnRowsChanged = nullptr;
  rows_.OnSelectRequest = nullptr;
  rows_.OnPlayRequest = nullptr;
  delete view_;
  delete model_;
  delete delegate_;
}

// An unset request answers no: the rows then put the cursor and the play
// order back as they were, the same as asking nobody.
bool Tfrm_PlaylistForm::Ask(const TRequest& request, const TrackRef& track, int32_t row) {
  if (!request) return false;
  const TRequest call = request;  // the handler may replace the request
  return call(*this, track, row);
}

void Tfrm_PlaylistForm::PlaySelected() { rows_.DoubleClick(); }

QTreeView* Tfrm_PlaylistForm::listbox1() const { return view_; }

void Tfrm_PlaylistForm::SetLook(const TPlaylistLook& look) {
  delegate_->SetLook(look);
  QPalette palette = view_->palette();
  palette.setColor(QPalette::Base, look.BackColor);
  // The selection stays as visible when the list has no focus.
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
    palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
  view_->setPalette(palette);
  view_->Relayout();
  view_->viewport()->update();
}

const TPlaylistLook& Tfrm_PlaylistForm::Look() const { return delegate_->Look(); }

// --- Rows to list ---------------------------------------------------------------

void Tfrm_PlaylistForm::RowsChanged(const TRowsChange& change) {
  switch (change.What) {
    case TRowsChange::BeginInsert:
    case TRowsChange::BeginReset:
      ++structure_;
      model_->RowsChanged(change);
      break;
    case TRowsChange::EndReset:
      model_->RowsChanged(change);
      Refilter();
      // The model's reset cleared the list's selection; show the rows' own.
      SyncSelection(0, rows_.RowCount() - 1);
      emit RowsEdited();
      break;
    case TRowsChange::EndInsert:
      model_->RowsChanged(change);
      if (model_->Filtered()) {
        Refilter();
        SyncSelection(0, rows_.RowCount() - 1);
      }
      emit RowsEdited();
      break;
    case TRowsChange::Data:
      model_->RowsChanged(change);
      emit RowsEdited();
      break;
    case TRowsChange::Selection:
      if (forwarding_) {
        dirtyFirst_ = dirtyFirst_ < 0 ? change.First : std::min(dirtyFirst_, change.First);
        dirtyLast_ = std::max(dirtyLast_, change.Last);
      } else {
        SyncSelection(change.First, change.Last);
      }
      break;
    case TRowsChange::Reveal:
      if (forwarding_)
        pendingReveal_ = change.First;
      else
        Reveal(change.First);
      break;
    case TRowsChange::Relayout:
      view_->Relayout();
      break;
  }
}

// first and last are rows of the rows; the list is told in its own rows,
// which differ while a filter shows some rows only.
void Tfrm_PlaylistForm::SyncSelection(int32_t first, int32_t last) {
  first = std::max(first, 0);
  last = std::min(last, rows_.RowCount() - 1);
  if (first > last) return;
  const auto [lo, hi] = model_->ViewRange(first, last);
  if (lo > hi) return;
  QItemSelectionModel* selection = view_->selectionModel();

  TRuns wanted;
  const std::set<int32_t>& selected = rows_.SelectedRows();
  for (auto it = selected.lower_bound(first); it != selected.end() && *it <= last; ++it) {
    const int row = model_->ViewRow(*it);
    if (row >= 0) AddToRuns(wanted, row, row);
  }

  TRuns shown;
  for (const QItemSelectionRange& range : selection->selection()) {
    const int32_t top = std::max(range.top(), lo);
    const int32_t bottom = std::min(range.bottom(), hi);
    if (top <= bottom) shown.emplace_back(top, bottom);
  }
  std::sort(shown.begin(), shown.end());
  TRuns shownRuns;
  for (const auto& [top, bottom] : shown) AddToRuns(shownRuns, top, bottom);
  if (shownRuns == wanted) return;

  const int lastColumn = TPlaylistModel::kColumns - 1;
  QItemSelection next;
  for (const auto& [top, bottom] : wanted) next.select(model_->index(top, 0), model_->index(bottom, lastColumn));
  syncing_ = true;
  selection->select(QItemSelection(model_->index(lo, 0), model_->index(hi, lastColumn)),
                    QItemSelectionModel::Deselect);
  selection->select(next, QItemSelectionModel::Select);
  syncing_ = false;
}

void Tfrm_PlaylistForm::Reveal(int32_t row) {
  const int shownRow = model_->ViewRow(row);
  if (shownRow < 0) return;
  const QModelIndex index = model_->index(shownRow, 0);
  syncing_ = true;
  // Keyboard moves go on from the row the frame selected.
  view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  syncing_ = false;
  view_->scrollTo(index);
}

// --- List to rows -----------------------------------------------------------------

// One change of the list's selection is one action of the user, however many
// rows it touches: the window is asked once, for the row the user went to.
void Tfrm_PlaylistForm::ViewSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  if (syncing_) return;
  const std::vector<int32_t> on = SourceRows(RowsOf(selected));
  const std::vector<int32_t> off = SourceRows(RowsOf(deselected));
  if (on.empty() && off.empty()) return;
  // The clicked row or the row a key moved to; without one (select all) the
  // last row changed stands for the action.
  const int32_t target = model_->SourceRow(view_->TakeInputTarget());
  const int32_t focus = target >= 0 ? target : !on.empty() ? on.back() : off.back();

  const bool outermost = !forwarding_;
  if (outermost) {
    forwarding_ = true;
    dirtyFirst_ = dirtyLast_ = pendingReveal_ = -1;
  }
  const uint64_t structure = structure_;
  rows_.UserSetSelectedRows(off, on, focus);
  if (!outermost) return;
  forwarding_ = false;
  // A request handler that added, removed or moved rows leaves nothing of
  // the list's selection to trust.
  if (structure_ != structure)
    SyncSelection(0, rows_.RowCount() - 1);
  else if (dirtyFirst_ >= 0)
    SyncSelection(dirtyFirst_, dirtyLast_);
  if (pendingReveal_ >= 0) Reveal(pendingReveal_);
}

// The view's rows as rows of the rows; hidden or unknown ones are left out.
std::vector<int32_t> Tfrm_PlaylistForm::SourceRows(const std::vector<int32_t>& viewRows) const {
  std::vector<int32_t> rows;
  rows.reserve(viewRows.size());
  for (int32_t viewRow : viewRows) {
    const int32_t row = model_->SourceRow(viewRow);
    if (row >= 0) rows.push_back(row);
  }
  return rows;
}

// --- Filter ---------------------------------------------------------------------

void Tfrm_PlaylistForm::SetFilter(const QString& query) {
  query_ = query.toStdString();
  Refilter();
  SyncSelection(0, rows_.RowCount() - 1);
  if (rows_.GetCurrentIndex() >= 0) Reveal(rows_.GetCurrentIndex());
}

void Tfrm_PlaylistForm::Refilter() {
  if (query_.empty() && !model_->Filtered()) return;
  std::vector<int32_t> shown = filter_.ShownRows(rows_, query_);
  const bool filtered = static_cast<int32_t>(shown.size()) != rows_.RowCount();
  // Unfiltered at the moment: a reset only when the list showed less before.
  if (filtered || model_->Filtered()) model_->SetShownRows(filtered, std::move(shown));
}

// Some thousand rows take about a millisecond: the window keeps answering.
void Tfrm_PlaylistForm::PrepareFilter() {
  constexpr size_t kSlice = 8192;
  if (preparing_) return;
  preparing_ = true;
  QTimer::singleShot(0, this, [this] {
    preparing_ = false;
    if (!filter_.Prepare(rows_, kSlice)) PrepareFilter();
  });
}

std::vector<int32_t> Tfrm_PlaylistForm::ShownRows() const {
  std::vector<int32_t> shown(static_cast<size_t>(model_->rowCount()));
  for (size_t i = 0; i < shown.size(); ++i) shown[i] = model_->SourceRow(static_cast<int>(i));
  return shown;
}

bool Tfrm_PlaylistForm::Filtered() const { return model_->Filtered(); }

int32_t Tfrm_PlaylistForm::RowAt(const QPoint& pos) const {
  const QModelIndex index = view_->indexAt(pos);
  return index.isValid() ? model_->SourceRow(index.row()) : -1;
}

// --- Frame operations ---------------------------------------------------------------

void Tfrm_PlaylistForm::SetPlayMode(int32_t mode) { rows_.SetPlayMode(mode); }
void Tfrm_PlaylistForm::AddTracks(const TTrackArray& tracks) { rows_.AddTracks(tracks); }
void Tfrm_PlaylistForm::RemoveRows(bool all) { rows_.RemoveRows(all); }

void Tfrm_PlaylistForm::SelectAsClicked(int32_t row) {
  if (row < 0 || rows_.RowCount() == 0) return;
  const int32_t target = std::min(row, rows_.RowCount() - 1);
  rows_.UserSelectOnly(target);
  Reveal(target);
}
TTrackArray Tfrm_PlaylistForm::GetTracks() const { return rows_.GetTracks(); }

std::shared_ptr<const TTrackArray> Tfrm_PlaylistForm::SharedTracks() const {
  if (!shared_ || sharedRevision_ != rows_.Revision()) {
    shared_ = std::make_shared<const TTrackArray>(rows_.GetTracks());
    sharedRevision_ = rows_.Revision();
  }
  return shared_;
}
void Tfrm_PlaylistForm::ReplaceTracks(const TTrackArray& tracks) { rows_.ReplaceTracks(tracks); }
int32_t Tfrm_PlaylistForm::RowCount() const { return rows_.RowCount(); }
TrackRef Tfrm_PlaylistForm::CurrentTrack() const { return rows_.CurrentTrack(); }
int32_t Tfrm_PlaylistForm::GetCurrentIndex() const { return rows_.GetCurrentIndex(); }
TrackRef Tfrm_PlaylistForm::PeekNext() const { return rows_.PeekNext(); }
void Tfrm_PlaylistForm::First() { rows_.First(); }
void Tfrm_PlaylistForm::Last() { rows_.Last(); }
void Tfrm_PlaylistForm::Next() { rows_.Next(); }
void Tfrm_PlaylistForm::Previous() { rows_.Previous(); }
void Tfrm_PlaylistForm::SetCurrent(int32_t row) { rows_.SetCurrent(row); }
void Tfrm_PlaylistForm::SetPlaying(bool playing) { rows_.SetPlaying(playing); }
void Tfrm_PlaylistForm::SetPausedMark(bool paused) {
  if (delegate_->Paused() == paused) return;
  delegate_->SetPaused(paused);
  view_->viewport()->update();
}
bool Tfrm_PlaylistForm::PausedMark() const { return delegate_->Paused(); }
void Tfrm_PlaylistForm::Relayout() { rows_.Relayout(); }
std::string Tfrm_PlaylistForm::PositionText() const { return rows_.PositionText(); }

std::vector<std::string> Tfrm_PlaylistForm::FileNames() const {
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(rows_.RowCount()));
  for (int32_t i = 0; i < rows_.RowCount(); ++i) names.push_back(rows_.SubItem(i, 2));
  return names;
}

std::vector<int32_t> Tfrm_PlaylistForm::SelectedRows() const {
  return {rows_.SelectedRows().begin(), rows_.SelectedRows().end()};
}

}  // namespace vrl
