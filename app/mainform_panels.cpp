// The track information: the "Fileinfos" panel and status panel 1.

#include <QLabel>

#include "app/mainform.h"
#include "platform/text/vrl_text.h"
#include "platform/files/vrl_files.h"
#include "metadata/vrl_cover_finder.h"
#include "metadata/vrl_multicomposer.h"
#include "playlist/frm_playlist.h"

namespace vrl {

bool Tmainform::CoverShown() const { return !img_cover->isHidden(); }

std::string Tmainform::CoverFile() const { return CoverShown() ? CoverPath() : std::string(); }

QLabel* Tmainform::InfoLabel(const char* name) const { return findChild<QLabel*>(QString::fromLatin1(name)); }

void Tmainform::ShowTrackInfo(const TrackRef& track) {
  if (!composer_->LoadFile(track->FileName())) return;
  // A track without tags gets them from the file the first time it is shown;
  // its technical fields are refreshed either way. A part of an image keeps
  // what its sheet gave it: the image's tags and length are not the part's.
  if (!track->HasTag() && !track->IsPart()) {
    const TrackRef read = composer_->Compose();
    if (read->HasTag()) {
      track->SetHasTag(true);
      track->SetArtist(read->Artist());
      track->SetAlbum(read->Album());
      track->SetTitle(read->Title());
      track->SetYear(read->Year());
      track->SetComment(read->Comment());
      track->SetTrackNumber(read->TrackNumber());
      track->SetGenre(read->Genre());
    }
    track->SetBitrate(read->Bitrate());
    track->SetSampleRate(read->SampleRate());
    track->SetDurationText(read->DurationText());
    track->SetDuration(read->Duration());
  }

  // Every format's embedded picture, else the folder's; a track without one
  // clears the panel, so no track shows another's cover.
  std::optional<TCoverPicture> cover = FindCover(track->FileName());
  ShowCover(cover ? std::optional<std::string>(std::move(cover->bytes)) : std::nullopt);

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
