// The remote control on the session bus: two adaptors on one object, each
// property read from the player when asked, and announcements driven by the
// player's signals.

#include "app/vrl_mpris.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <cmath>

#include "app/vrl_player.h"
#include "platform/audio/vrl_format_table.h"
#include "platform/text/vrl_text.h"

namespace vrl {

namespace {

// This is the object path fixed by the MPRIS specification.
const char* const kObjectPath = "/org/mpris/MediaPlayer2";
const char* const kPlayerInterface = "org.mpris.MediaPlayer2.Player";
// This is the track id reported when no track is shown.
const char* const kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

// Besides the audio formats' types: the playlists and cue sheets a file
// manager may hand to the player. desktop/vorlamp.desktop announces the same.
const char* const kListMimeTypes[] = {"audio/x-mpegurl", "audio/mpegurl", "audio/x-scpls", "application/vnd.ms-wpl",
                                      "application/x-cue"};

// Only the first four characters reach the stream-address check.
bool IsStreamAddress(const QString& name) { return vrl::IsStreamAddress(name.left(4).toStdString()); }

QString UrlOf(const std::string& fileName) {
  const QString name = QString::fromStdString(fileName);
  if (IsStreamAddress(name)) return name;
  return QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(fileName))).toString(QUrl::FullyEncoded);
}

}  // namespace

// org.mpris.MediaPlayer2
class TMprisRoot : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ CanQuit)
  Q_PROPERTY(bool CanRaise READ CanRaise)
  Q_PROPERTY(bool HasTrackList READ HasTrackList)
  Q_PROPERTY(QString Identity READ Identity)
  Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

 public:
  TMprisRoot(QObject* object, TMprisService& service) : QDBusAbstractAdaptor(object), service_(service) {}

  bool CanQuit() const { return true; }
  bool CanRaise() const { return true; }
  bool HasTrackList() const { return false; }
  QString Identity() const { return QStringLiteral("Vorlamp"); }
  QString DesktopEntry() const { return QStringLiteral("vorlamp"); }
  QStringList SupportedUriSchemes() const { return {QStringLiteral("file"), QStringLiteral("http")}; }
  QStringList SupportedMimeTypes() const {
    QStringList types;
    // The audio formats' types come first, then the playlist and cue-sheet types.
    for (std::string_view type : AudioMimeTypes())
      types << QString::fromLatin1(type.data(), static_cast<qsizetype>(type.size()));
    for (const char* type : kListMimeTypes) types << QLatin1String(type);
    return types;
  }

 public slots:
  void Raise() {
    if (service_.window_.Raise) service_.window_.Raise();
  }
  // Later, so that the caller gets its answer before the window goes.
  void Quit() {
    // service_ is the context object, so the deferred Quit is dropped if the service is destroyed
    // first.
    if (service_.window_.Quit) QTimer::singleShot(0, &service_, service_.window_.Quit);
  }

 private:
  TMprisService& service_;
};

// org.mpris.MediaPlayer2.Player
class TMprisPlayer : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
  Q_PROPERTY(QString LoopStatus READ LoopStatus WRITE SetLoopStatus)
  Q_PROPERTY(double Rate READ Rate WRITE SetRate)
  Q_PROPERTY(bool Shuffle READ Shuffle WRITE SetShuffle)
  Q_PROPERTY(QVariantMap Metadata READ Metadata)
  Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
  Q_PROPERTY(qlonglong Position READ Position)
  Q_PROPERTY(double MinimumRate READ Rate)
  Q_PROPERTY(double MaximumRate READ Rate)
  Q_PROPERTY(bool CanGoNext READ CanGoNext)
  Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
  Q_PROPERTY(bool CanPlay READ CanPlay)
  Q_PROPERTY(bool CanPause READ CanPause)
  Q_PROPERTY(bool CanSeek READ CanSeek)
  Q_PROPERTY(bool CanControl READ CanControl)

 public:
  TMprisPlayer(QObject* object, TMprisService& service)
      : QDBusAbstractAdaptor(object), service_(service), player_(service.player_) {}

  QString PlaybackStatus() const {
    switch (player_.PlayState()) {
      case psPlaying:
      case psStalled:  // still playing, waiting for data
        return QStringLiteral("Playing");
      case psPaused:
        return QStringLiteral("Paused");
      default:
        return QStringLiteral("Stopped");
    }
  }

  // The player's mode numbers map as 1 Random (Shuffle), 2 Playlist, 3 Track; every other value
  // reports "None".
  QString LoopStatus() const {
    switch (player_.PlayMode()) {
      case 2:
        return QStringLiteral("Playlist");
      case 3:
        return QStringLiteral("Track");
      default:
        return QStringLiteral("None");
    }
  }
  // One mode serves both properties: a loop ends Random, and "None" ends only a loop.
  void SetLoopStatus(const QString& status) {
    // With mode 1 (Random), "None" leaves Random on. "Playlist" replaces it with mode 2.
    const int32_t mode = player_.PlayMode();
    if (status == QLatin1String("Playlist"))
      SetMode(2);
    else if (status == QLatin1String("Track"))
      SetMode(3);
    else if (status == QLatin1String("None") && (mode == 2 || mode == 3))
      SetMode(0);
  }

  bool Shuffle() const { return player_.PlayMode() == 1; }
  // Turning shuffle off resets the mode only when Random is on, so a loop mode survives.
  void SetShuffle(bool on) {
    if (on)
      SetMode(1);
    else if (player_.PlayMode() == 1)
      SetMode(0);
  }

  // MinimumRate and MaximumRate read this too, so the only advertised rate is 1.0.
  double Rate() const { return 1.0; }
  void SetRate(double) {}  // one speed only

  QVariantMap Metadata() const { return service_.Metadata(); }

  // The player's volume runs 0 to 100. For example, 0.375 becomes lround(37.5) = 38.
  double Volume() const { return player_.Volume() / 100.0; }
  void SetVolume(double volume) {
    // NaN fails both comparisons below and would pass through the clamp unchanged, so it is
    // refused here.
    if (std::isnan(volume)) return;
    const double clamped = volume < 0.0 ? 0.0 : (volume > 1.0 ? 1.0 : volume);
    player_.SetVolume(static_cast<int>(std::lround(clamped * 100.0)));
  }

  // The player reports milliseconds; MPRIS positions are in microseconds.
  qlonglong Position() const { return static_cast<qlonglong>(player_.Position()) * 1000; }

  // Any row enables both, regardless of where the current row lies.
  bool CanGoNext() const { return player_.RowCount() > 0; }
  bool CanGoPrevious() const { return player_.RowCount() > 0; }
  bool CanPlay() const { return service_.HasShownTrack(); }
  bool CanPause() const { return service_.HasShownTrack(); }
  bool CanSeek() const { return service_.CanSeek(); }
  bool CanControl() const { return true; }

 public slots:
  void Next() { player_.Next(); }
  void Previous() { player_.Previous(); }
  void Pause() {
    if (player_.PlayState() == psPlaying) player_.Pause();
  }
  void PlayPause() {
    if (player_.PlayState() == psPlaying)
      player_.Pause();
    else
      player_.Play();
  }
  void Stop() { player_.Stop(); }
  void Play() {
    // A Play while already playing leaves the player alone.
    if (player_.PlayState() != psPlaying) player_.Play();
  }

  // Relative, in microseconds; beyond the end counts as Next.
  void Seek(qlonglong offset) {
    if (!service_.CanSeek()) return;
    const int64_t length = service_.LengthMs();
    // Microseconds are cut to milliseconds. For example, position 10000 with offset -15000000
    // gives -5000, clamped to 0. With length 180000, position 175000 and offset 10000000, the
    // target is 185000, which passes the length and counts as Next.
    int64_t target = static_cast<int64_t>(player_.Position()) + offset / 1000;
    if (target < 0) target = 0;
    if (target > length) {
      Next();
      return;
    }
    player_.SeekTo(static_cast<int32_t>(target));
  }

  // Absolute, in microseconds; only for the track named, and only within it.
  void SetPosition(const QDBusObjectPath& trackId, qlonglong position) {
    // A request naming a track that is no longer shown, such as one sent before a track change, is
    // ignored.
    if (!service_.CanSeek() || trackId.path() != service_.TrackId()) return;
    // A position exactly at the length is accepted.
    if (position < 0 || position / 1000 > service_.LengthMs()) return;
    player_.SeekTo(static_cast<int32_t>(position / 1000));
  }

  // A file that exists, or a stream address, opens as a hand-over does.
  void OpenUri(const QString& uri) {
    std::string name;
    const QUrl url(uri);
    // Three forms are tried in order: a stream address, a file URL, then a bare absolute path.
    // Anything else leaves name empty.
    if (IsStreamAddress(uri)) {
      name = uri.toStdString();
    } else if (url.isLocalFile()) {
      // encodeName gives the file-system byte form the player's std::string names use.
      name = QFile::encodeName(url.toLocalFile()).toStdString();
    } else if (uri.startsWith(QLatin1Char('/'))) {
      name = QFile::encodeName(uri).toStdString();
    }
    if (name.empty()) return;  // a scheme the player cannot open
    // A file on a slow mount is not looked at on this thread; the player
    // opens it off the thread and passes it over when it cannot.
    if (!IsStreamAddress(uri) && !player_.OpensSlowly(name) &&
        !QFile::exists(QFile::decodeName(QByteArray::fromStdString(name))))
      return;
    player_.Open({name}, TOpenHow::HandOver);
  }

 signals:
  void Seeked(qlonglong Position);

 private:
  void SetMode(int32_t mode) {
    // SetPlayMode is called only when the mode actually changes.
    if (mode != player_.PlayMode()) player_.SetPlayMode(mode);
  }

  TMprisService& service_;
  TPlayer& player_;
};

TMprisService::TMprisService(TPlayer& player, TMprisWindow window)
    : QObject(nullptr), player_(player), window_(std::move(window)) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // On every early return, serviceName_ stays empty. Changed, Announce and the destructor then
  // treat the service as off.
  if (!bus.isConnected()) return;

  // object_ is a child of this, and both adaptors are children of object_, so all of them end with
  // the service.
  object_ = new QObject(this);
  new TMprisRoot(object_, *this);
  adaptor_ = new TMprisPlayer(object_, *this);
  // ExportAdaptors publishes both adaptors' properties, slots and signals at this path.
  if (!bus.registerObject(QLatin1String(kObjectPath), object_, QDBusConnection::ExportAdaptors)) return;

  // A second player on the same bus (a test instance beside the user's)
  // takes the per-instance name MPRIS clients look for as well.
  QString name = QStringLiteral("org.mpris.MediaPlayer2.vorlamp");
  if (!bus.registerService(name)) {
    // For example, with pid 4242 the name becomes "org.mpris.MediaPlayer2.vorlamp.instance4242".
    name += QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
    if (!bus.registerService(name)) {
      // Without a name, the object is taken off the bus again.
      bus.unregisterObject(QLatin1String(kObjectPath));
      return;
    }
  }
  serviceName_ = name;
  // This is the baseline for Announce, so the first signal carries only what changed since
  // construction.
  announced_ = PlayerProperties();
  Follow();
}

void TMprisService::Follow() {
  auto changed = [this] { Changed(); };
  connect(&player_, &TPlayer::StateChanged, this, changed);
  connect(&player_, &TPlayer::TrackShown, this, changed);
  connect(&player_, &TPlayer::VolumeChanged, this, changed);
  connect(&player_, &TPlayer::MuteChanged, this, changed);
  connect(&player_, &TPlayer::PlayModeChanged, this, changed);
  connect(&player_, &TPlayer::PlayingTabChanged, this, changed);
  connect(&player_, &TPlayer::RowsOfTabChanged, this, changed);
  // Clients compute the position from the rate; a jump is told at once.
  connect(&player_, &TPlayer::PositionJumped, this, [this](int32_t ms) {
    // Seeked carries the new position in microseconds.
    emit adaptor_->Seeked(static_cast<qlonglong>(ms) * 1000);
    Changed();
  });
}

void TMprisService::Changed() {
  // Signals from one event-loop pass are coalesced into a single Announce. Nothing is sent when
  // the service was never registered.
  if (scheduled_ || serviceName_.isEmpty()) return;
  scheduled_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        scheduled_ = false;
        Announce();
      },
      Qt::QueuedConnection);
}

TMprisService::~TMprisService() {
  if (serviceName_.isEmpty()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterObject(QLatin1String(kObjectPath));
  bus.unregisterService(serviceName_);
}

// Object path elements allow only letters, digits and "_", so every other byte becomes "_" plus
// two uppercase hex digits. For example, tab "Rock & Roll" with row 3 gives
// "/org/vorlamp/track/Rock_20_26_20Roll_3".
QString TMprisService::TrackIdOf(const std::string& tabName, int32_t row) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string path = "/org/vorlamp/track/";
  for (const char c : tabName) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) {
      path += c;
    } else {
      path += '_';
      path += kHex[b >> 4];
      path += kHex[b & 15];
    }
  }
  // The separator is a plain "_": an encoded byte always carries two hex digits after its own.
  path += "_" + std::to_string(row < 0 ? 0 : row);
  return QString::fromStdString(path);
}

bool TMprisService::HasShownTrack() const { return player_.CurrentTrack() != nullptr; }

// Seeking needs a playing or paused track whose engine length is above zero.
bool TMprisService::CanSeek() const { return player_.PlayState() != psStopped && player_.Length() > 0; }

int64_t TMprisService::LengthMs() const {
  const TrackRef track = player_.CurrentTrack();
  if (!track) return 0;
  // While the shown track plays, the engine knows its length to the millisecond.
  if (player_.PlayState() != psStopped && player_.PlayingTrack() == track) {
    const int32_t length = player_.Length();
    if (length > 0) return length;
  }
  // Otherwise the tag's Duration is multiplied by 1000 to give milliseconds; a negative Duration
  // gives 0.
  return static_cast<int64_t>(track->Duration() < 0 ? 0 : track->Duration()) * 1000;
}

QString TMprisService::TrackId() const {
  if (!player_.CurrentTrack()) return QLatin1String(kNoTrack);
  // The id follows the playing tab and current row, so moving to another row changes it even for
  // the same file.
  return TrackIdOf(player_.PlayingTab(), player_.CurrentRow());
}

QVariantMap TMprisService::Metadata() const {
  QVariantMap map;
  // mpris:trackid is always present: the NoTrack path when nothing is shown.
  map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(TrackId())));
  const TrackRef track = player_.CurrentTrack();
  if (!track) return map;

  // mpris:length is given in microseconds.
  map.insert(QStringLiteral("mpris:length"), static_cast<qlonglong>(LengthMs()) * 1000);
  auto text = [&map](const char* key, const std::string& value) {
    // Empty texts are left out rather than sent as empty strings.
    if (!value.empty()) map.insert(QLatin1String(key), QString::fromStdString(value));
  };
  text("xesam:title", track->Title());
  text("xesam:album", track->Album());
  if (!track->Artist().empty())
    map.insert(QStringLiteral("xesam:artist"), QStringList{QString::fromStdString(track->Artist())});
  if (track->TrackNumber() > 0) map.insert(QStringLiteral("xesam:trackNumber"), static_cast<int>(track->TrackNumber()));
  map.insert(QStringLiteral("xesam:url"), UrlOf(track->FileName()));
  // The window keeps the shown picture as a file only while it shows one.
  const std::string cover = window_.CoverFile ? window_.CoverFile() : std::string();
  if (!cover.empty() && QFile::exists(QFile::decodeName(QByteArray::fromStdString(cover))))
    map.insert(QStringLiteral("mpris:artUrl"), UrlOf(cover));
  return map;
}

QVariantMap TMprisService::PlayerProperties() const {
  QVariantMap map;
  // adaptor_ is null when the bus was not connected, which gives an empty map.
  if (!adaptor_) return map;
  // These are the properties Announce compares. Position is left out: clients follow it through
  // the rate and Seeked.
  map.insert(QStringLiteral("PlaybackStatus"), adaptor_->PlaybackStatus());
  map.insert(QStringLiteral("LoopStatus"), adaptor_->LoopStatus());
  map.insert(QStringLiteral("Shuffle"), adaptor_->Shuffle());
  map.insert(QStringLiteral("Metadata"), Metadata());
  map.insert(QStringLiteral("Volume"), adaptor_->Volume());
  map.insert(QStringLiteral("CanGoNext"), adaptor_->CanGoNext());
  map.insert(QStringLiteral("CanGoPrevious"), adaptor_->CanGoPrevious());
  map.insert(QStringLiteral("CanPlay"), adaptor_->CanPlay());
  map.insert(QStringLiteral("CanPause"), adaptor_->CanPause());
  map.insert(QStringLiteral("CanSeek"), adaptor_->CanSeek());
  return map;
}

void TMprisService::Announce() {
  if (serviceName_.isEmpty()) return;
  const QVariantMap now = PlayerProperties();
  QVariantMap changed;
  for (auto it = now.constBegin(); it != now.constEnd(); ++it) {
    // A key missing from announced_ yields an invalid QVariant, so a new key always counts as
    // changed.
    if (announced_.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
  }
  // The baseline is updated even when nothing changed.
  announced_ = now;
  if (changed.isEmpty()) return;
  QDBusMessage signal =
      QDBusMessage::createSignal(QLatin1String(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
                                 QStringLiteral("PropertiesChanged"));
  // The arguments are the interface name, the changed properties and an empty list of invalidated
  // ones.
  signal << QLatin1String(kPlayerInterface) << changed << QStringList();
  QDBusConnection::sessionBus().send(signal);
}

}  // namespace vrl

#include "vrl_mpris.moc"
