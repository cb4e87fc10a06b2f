// The track information: the "Fileinfos" panel and status panel 1.

#include <QLabel>

#include "app/mainform.h"
#include "app/vrl_track_info_reader.h"
#include "platform/text/vrl_text.h"
#include "platform/files/vrl_files.h"
#include "metadata/vrl_cover_finder.h"
#include "metadata/vrl_multicomposer.h"
#include "playlist/frm_playlist.h"

namespace vrl {

bool Tmainform::CoverShown() const { return !img_cover->isHidden(); }

std::string Tmainform::CoverFile() const { return CoverShown() ? CoverPath() : std::string(); }

QLabel* Tmainform::InfoLabel(const char* name) const { return findChild<QLabel*>(QString::fromLatin1(name)); }

TrackRef Tmainform::ShowTrackInfo(const TrackRef& shown) {
  if (player_->OpensSlowly(shown->FileName())) {
    // Its mount may keep any look at the file waiting: the panel shows what
    // the row knows now and the file's own fields when they have been read.
    if (!infoReader_) {
      infoReader_ = new TTrackInfoReader(this);
      connect(infoReader_, &TTrackInfoReader::Read, this,
              [this](const TrackRef& asked, const TTrackInfoReader::TResult& result) {
                if (!result.Read) return;
                const bool displayed = asked == player_->CurrentTrack() || asked == player_->PlayingTrack();
                const TrackRef track = TakeFileFields(asked, result.Read);
                if (displayed) lengthText_ = track->DurationText();
                ShowCover(result.Cover);
                ShowTrackFields(track);
              });
    }
    infoReader_->Request(shown);
    ShowTrackFields(shown);
    return shown;
  }
  if (infoReader_) infoReader_->Cancel();
  if (!composer_->LoadFile(shown->FileName())) return shown;
  const TrackRef track = shown->HasTag() || shown->IsPart() ? shown : TakeFileFields(shown, composer_->Compose());

  // Every format's embedded picture, else the folder's; a track without one
  // clears the panel, so no track shows another's cover.
  std::optional<TCoverPicture> cover = FindCover(track->FileName());
  ShowCover(cover ? std::optional<std::string>(std::move(cover->bytes)) : std::nullopt);
  ShowTrackFields(track);
  return track;
}

// A track without tags gets them from the file the first time it is shown;
// its technical fields are refreshed either way. A part of an image keeps
// what its sheet gave it: the image's tags and length are not the part's.
// The record is copied, filled and put in the old one's place, since the
// autosave may be reading the old one.
TrackRef Tmainform::TakeFileFields(const TrackRef& track, const TrackRef& read) {
  if (track->HasTag() || track->IsPart()) return track;
  auto fresh = std::make_shared<Ttrack>(*track);
  if (read->HasTag()) {
    fresh->SetHasTag(true);
    fresh->SetArtist(read->Artist());
    fresh->SetAlbum(read->Album());
    fresh->SetTitle(read->Title());
    fresh->SetYear(read->Year());
    fresh->SetComment(read->Comment());
    fresh->SetTrackNumber(read->TrackNumber());
    fresh->SetGenre(read->Genre());
  }
  fresh->SetBitrate(read->Bitrate());
  fresh->SetSampleRate(read->SampleRate());
  fresh->SetDurationText(read->DurationText());
  fresh->SetDuration(read->Duration());
  if (*fresh == *track) return track;
  RenewTrack(track, fresh);
  return fresh;
}

void Tmainform::ShowTrackFields(const TrackRef& track) {
  const std::string title = track->Artist() + " - " + track->Title();
  if (Tfrm_PlaylistForm* frame = FrameOf(player_->PlayingTab()))
    statusPanel1_->setText(QString::fromStdString(" " + frame->PositionText() + " " + title));
  else
    statusPanel1_->setText(QString::fromStdString("  " + title));

  const std::string album = track->Album().empty() ? "---" : track->Album();
  LabelAlbum->setText(QString::fromStdString(album + " (" + track->Year() + ")"));
  LabelArtist->setText(QString::fromStdString(track->Artist()));
  LabelTitle->setText(QString::fromStdString(track->Title()));
  LabelBitrate->setText(track->Bitrate().empty() ? QStringLiteral("---")
                                                 : QString::fromStdString(track->Bitrate() + " kbit/s"));
  LabelFrequency->setText(track->SampleRate().empty() ? QStringLiteral("---")
                                                      : QString::fromStdString(track->SampleRate() + " Hz"));
}

}  // namespace vrl
