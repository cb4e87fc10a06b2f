#pragma once
// TMprisService: the player's remote control on the session bus. It owns the
// name "org.mpris.MediaPlayer2.vorlamp" (or, when that is taken, the same name
// followed by ".instance" and the process id) and the object
// /org/mpris/MediaPlayer2 with the interfaces org.mpris.MediaPlayer2 and
// org.mpris.MediaPlayer2.Player.
//
// Every remote command is one of the player's (TPlayer), on the window
// thread: Play, Stop, Next and Previous are the toolbar's commands, Pause
// only pauses a playing track, PlayPause is Pause while playing and Play
// otherwise; seeks are the player's; LoopStatus and Shuffle read and set the
// one play mode (Repeat is "Playlist", Repeat One "Track", Random is Shuffle,
// Default is neither); Volume is the player's volume / 100, the volume bar's;
// OpenUri opens a file path or address as a hand-over does.
//
// The service is told, not polling: every change the player announces
// schedules one comparison of the Player properties with those announced
// last, in the next turn of the event loop, and PropertiesChanged carries
// the ones that differ (Position excepted, as clients compute it). Every
// jump of the position, from whatever source, is sent as Seeked.
//
// Without a session bus, or when the bus refuses the object, the service
// does nothing and the window works as before.

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vrl {

class TPlayer;
class TMprisPlayer;

// What the service asks of the window, which it does not know.
struct TMprisWindow {
  std::function<void()> Raise;
  std::function<void()> Quit;  // called after the caller has its answer
  // The shown cover picture's file; empty while none is shown.
  std::function<std::string()> CoverFile;
};

class TMprisService : public QObject {
  Q_OBJECT
 public:
  // Registers at once when a session bus is reachable. The player outlives
  // the service.
  TMprisService(TPlayer& player, TMprisWindow window);
  ~TMprisService() override;

  // The bus name in use; empty when not registered.
  const QString& ServiceName() const { return serviceName_; }

  // The object path that names a row of a tab in mpris:trackid: only
  // [A-Za-z0-9_] after "/org/vorlamp/track/"; other bytes of the tab name are
  // written as "_" and two hex digits, so different tabs never share a path.
  static QString TrackIdOf(const std::string& tabName, int32_t row);

  // The Player properties as the player stands now (Position excepted).
  QVariantMap PlayerProperties() const;
  // Sends PropertiesChanged for what differs from the last announcement.
  void Announce();
  // Schedules one Announce for the next turn of the event loop.
  void Changed();

 private:
  friend class TMprisPlayer;
  friend class TMprisRoot;

  QString TrackId() const;
  QVariantMap Metadata() const;
  bool HasShownTrack() const;
  bool CanSeek() const;
  int64_t LengthMs() const;

  void Follow();

  TPlayer& player_;
  TMprisWindow window_;
  QObject* object_ = nullptr;  // the registered object; the adaptors are its children
  TMprisPlayer* adaptor_ = nullptr;
  QString serviceName_;
  QVariantMap announced_;
  bool scheduled_ = false;
};

}  // namespace vrl
