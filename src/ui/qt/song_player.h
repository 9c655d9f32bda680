// The preview's player: one song from its address, to the sound server. The window
// knows only this; song_player_gstreamer.cpp drives GStreamer's playbin below it.
// Chosen by measurement (README, the Linux window): QMediaPlayer of Qt 6.4 went silent
// or stood still after pause, seek and play; playbin driven directly never did.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

typedef struct _GstMessage GstMessage;

namespace lumivo::qt {

class SongPlayer final : public QObject {
  Q_OBJECT
 public:
  enum class State { kStopped, kPlaying, kPaused };
  // Why a song cannot be played, as far as the player can tell.
  enum class Error { kNone, kResource, kFormat, kNetwork, kAccessDenied, kOther };

  explicit SongPlayer(QObject* parent = nullptr);
  ~SongPlayer() override;

  // Opens `address` (http, https or file) paused at its start; an earlier song stops.
  void Load(const QString& address);
  // From where the song stands; at its end, from the start; after a failure, the song is
  // opened again.
  void Play();
  void Pause();
  // To `milliseconds` from the start, playing or paused; before the song is open, it
  // starts there.
  void Seek(qint64 milliseconds);
  // 0 to 1.
  void SetVolume(double volume);
  double Volume() const { return volume_; }

  State PlaybackState() const { return state_; }
  qint64 Position() const;
  // 0 until known.
  qint64 Duration() const { return duration_; }
  Error LastError() const { return error_; }
  // The player's own words for the last error, in English, for whoever reports it.
  QString ErrorDetails() const { return errorDetails_; }

 signals:
  void stateChanged(State state);
  void positionChanged(qint64 milliseconds);
  void durationChanged(qint64 milliseconds);
  // The song played to its end; the state is kStopped.
  void ended();
  // Nothing plays; LastError and ErrorDetails say why.
  void failed();

 private:
  struct Pipeline;
  void SetState(State state);
  // A message of the pipeline that `generation` of Load made, on this object's thread.
  void Take(GstMessage* message, int generation);
  void ReadDuration();

  QString address_;
  std::unique_ptr<Pipeline> pipeline_;
  State state_ = State::kStopped;
  double volume_ = 1.0;
  qint64 duration_ = 0;
  qint64 pendingSeek_ = -1;  // asked before the song was open
  int generation_ = 0;
  Error error_ = Error::kNone;
  QString errorDetails_;
};

}  // namespace lumivo::qt
