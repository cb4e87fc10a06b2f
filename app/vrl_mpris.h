#pragma once
// TMprisService: the player's remote control on the session bus. It owns the
// name "org.mpris.MediaPlayer2.vorlamp" (or, when that is taken, the same name
// followed by ".instance" and the process id) and the object
// /org/mpris/MediaPlayer2 with the interfaces org.mpris.MediaPlayer2 and
// org.mpris.MediaPlayer2.Player.
//
// Every remote command runs the window's own handler, on the window thread:
// Play, Stop, Next and Previous are the toolbar's commands, Pause only pauses
// a playing track, PlayPause is Pause while playing and Play otherwise; seeks
// go through the engine's position; LoopStatus and Shuffle read and set the
// one play mode (Repeat is "Playlist", Repeat One "Track", Random is Shuffle,
// Default is neither); Volume is the volume bar's position / 100; OpenUri adds
// a file path or address to the selected tab as a hand-over does.
//
// The service watches the window instead of being told: every 200 ms, and
// right after each remote command, it compares the Player properties with
// those it announced last and sends PropertiesChanged for the ones that
// differ (Position excepted, as clients compute it). Seeked follows each seek
// made through the service.
//
// Without a session bus, or when the bus refuses the object, the service
// does nothing and the window works as before.

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <memory>

class QTimer;

namespace vrl {

class Tmainform;
class TMprisPlayer;

class TMprisService : public QObject {
  Q_OBJECT
 public:
  // Registers at once when a session bus is reachable. The window outlives
  // the service (it owns it).
  explicit TMprisService(Tmainform& window);
  ~TMprisService() override;

  // The bus name in use; empty when not registered.
  const QString& ServiceName() const { return serviceName_; }

  // The object path that names a row of a tab in mpris:trackid: only
  // [A-Za-z0-9_] after "/org/vorlamp/track/"; other bytes of the tab name are
  // written as "_" and two hex digits, so different tabs never share a path.
  static QString TrackIdOf(const std::string& tabName, int32_t row);

  // The Player properties as the window stands now (Position excepted).
  QVariantMap PlayerProperties() const;
  // Sends PropertiesChanged for what differs from the last announcement.
  void Announce();

 private:
  friend class TMprisPlayer;
  friend class TMprisRoot;

  QString TrackId() const;
  QVariantMap Metadata() const;
  bool HasShownTrack() const;
  bool CanSeek() const;
  int64_t LengthMs() const;

  Tmainform& window_;
  QObject* object_ = nullptr;  // the registered object; the adaptors are its children
  TMprisPlayer* player_ = nullptr;
  QTimer* watch_ = nullptr;
  QString serviceName_;
  QVariantMap announced_;
};

}  // namespace vrl
