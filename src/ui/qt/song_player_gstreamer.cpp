// SongPlayer on GStreamer's playbin, the pipeline's states set directly: paused is
// PAUSED (the sink keeps what it holds and is corked), a seek is one flushing seek.
#include "ui/qt/song_player.h"

#include <QTimer>
#include <QUrl>

#include <gst/gst.h>

#include <memory>

namespace lumivo::qt {
namespace {

// playbin's GstPlayFlags: audio only, its volume applied in the pipeline, so that the
// sound server's own volume for the stream (and, with flat volumes, the device's)
// stays the user's.
constexpr int kPlayAudio = 0x2;
constexpr int kPlaySoftVolume = 0x10;

// How often the position is shown while playing.
constexpr int kTickMilliseconds = 100;

SongPlayer::Error ErrorOf(const GError* error) {
  if (error->domain == GST_RESOURCE_ERROR) {
    switch (error->code) {
      case GST_RESOURCE_ERROR_NOT_AUTHORIZED: return SongPlayer::Error::kAccessDenied;
      case GST_RESOURCE_ERROR_READ: return SongPlayer::Error::kNetwork;
      default: return SongPlayer::Error::kResource;
    }
  }
  if (error->domain == GST_STREAM_ERROR) return SongPlayer::Error::kFormat;
  // A missing decoder: nothing here plays this kind of file.
  if (error->domain == GST_CORE_ERROR && error->code == GST_CORE_ERROR_MISSING_PLUGIN) {
    return SongPlayer::Error::kFormat;
  }
  return SongPlayer::Error::kOther;
}

}  // namespace

struct SongPlayer::Pipeline {
  SongPlayer* owner = nullptr;
  GstElement* playbin = nullptr;
  GstBus* bus = nullptr;
  QTimer ticker;
  bool open = false;   // prerolled once: seeks and the duration work from then on
  bool atEnd = false;
  qint64 seekingTo = -1;  // a seek not yet done; the position is its target meanwhile
  qint64 lastPosition = 0;
  int generation = 0;  // which Load made it: messages of an earlier song are dropped

  ~Pipeline() {
    if (playbin == nullptr) return;
    // NULL stops the streaming threads, the only ones that post to the bus; after it
    // nothing calls the handler, which may then go.
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(playbin);
  }
};

SongPlayer::SongPlayer(QObject* parent) : QObject(parent) {
  if (!gst_is_initialized()) gst_init(nullptr, nullptr);
}

SongPlayer::~SongPlayer() = default;

void SongPlayer::Load(const QString& address) {
  address_ = address;
  pipeline_.reset();
  pipeline_ = std::make_unique<Pipeline>();
  duration_ = 0;
  pendingSeek_ = -1;
  error_ = Error::kNone;
  errorDetails_.clear();
  Pipeline* p = pipeline_.get();
  p->owner = this;
  p->playbin = gst_element_factory_make("playbin", nullptr);
  if (p->playbin == nullptr) {
    error_ = Error::kOther;
    errorDetails_ = "GStreamer's playbin is not installed";
    SetState(State::kStopped);
    emit failed();
    return;
  }
  g_object_set(p->playbin, "flags", kPlayAudio | kPlaySoftVolume, "volume", volume_, nullptr);
  const QUrl url(address);
  g_object_set(p->playbin, "uri", url.toEncoded().constData(), nullptr);
  p->bus = gst_element_get_bus(p->playbin);
  p->generation = ++generation_;
  // Each message that matters goes to this object's thread as it is posted, in order;
  // the rest are dropped where they arise.
  gst_bus_set_sync_handler(
      p->bus,
      [](GstBus*, GstMessage* message, gpointer data) {
        auto* pipeline = static_cast<Pipeline*>(data);
        switch (GST_MESSAGE_TYPE(message)) {
          case GST_MESSAGE_ERROR:
          case GST_MESSAGE_EOS:
          case GST_MESSAGE_ASYNC_DONE:
          case GST_MESSAGE_DURATION_CHANGED: {
            // Unreferenced also when the call is dropped with a player that is gone.
            std::shared_ptr<GstMessage> held(gst_message_ref(message), gst_message_unref);
            SongPlayer* owner = pipeline->owner;
            const int generation = pipeline->generation;
            QMetaObject::invokeMethod(
                owner, [owner, held, generation] { owner->Take(held.get(), generation); },
                Qt::QueuedConnection);
            break;
          }
          default:
            break;
        }
        return GST_BUS_DROP;
      },
      p, nullptr);
  p->ticker.setInterval(kTickMilliseconds);
  connect(&p->ticker, &QTimer::timeout, this, [this] { emit positionChanged(Position()); });
  gst_element_set_state(p->playbin, GST_STATE_PAUSED);
  SetState(State::kPaused);
  emit durationChanged(0);
  emit positionChanged(0);
}

void SongPlayer::Play() {
  // After a failure, play is a second try.
  if (error_ != Error::kNone && !address_.isEmpty()) Load(address_);
  Pipeline* p = pipeline_.get();
  if (p == nullptr || p->playbin == nullptr || error_ != Error::kNone) return;
  if (p->atEnd) Seek(0);
  gst_element_set_state(p->playbin, GST_STATE_PLAYING);
  p->ticker.start();
  SetState(State::kPlaying);
}

void SongPlayer::Pause() {
  Pipeline* p = pipeline_.get();
  if (p == nullptr || p->playbin == nullptr || state_ != State::kPlaying) return;
  gst_element_set_state(p->playbin, GST_STATE_PAUSED);
  p->ticker.stop();
  SetState(State::kPaused);
  emit positionChanged(Position());
}

void SongPlayer::Seek(qint64 milliseconds) {
  Pipeline* p = pipeline_.get();
  if (p == nullptr || p->playbin == nullptr) return;
  milliseconds = qMax<qint64>(0, milliseconds);
  if (duration_ > 0) milliseconds = qMin(milliseconds, duration_);
  p->atEnd = false;
  if (!p->open) {
    pendingSeek_ = milliseconds;
    return;
  }
  // Accurate: the sound starts where the bar says, not at the nearest frame boundary
  // of a seek table.
  if (gst_element_seek_simple(p->playbin, GST_FORMAT_TIME,
                              static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                              milliseconds * GST_MSECOND)) {
    p->seekingTo = milliseconds;
    p->lastPosition = milliseconds;
  }
  emit positionChanged(Position());
}

void SongPlayer::SetVolume(double volume) {
  volume_ = qBound(0.0, volume, 1.0);
  if (pipeline_ != nullptr && pipeline_->playbin != nullptr) {
    g_object_set(pipeline_->playbin, "volume", volume_, nullptr);
  }
}

qint64 SongPlayer::Position() const {
  Pipeline* p = pipeline_.get();
  if (p == nullptr || p->playbin == nullptr) return 0;
  if (pendingSeek_ >= 0) return pendingSeek_;
  if (p->seekingTo >= 0) return p->seekingTo;
  if (p->atEnd) return duration_;
  gint64 at = 0;
  if (gst_element_query_position(p->playbin, GST_FORMAT_TIME, &at) && at >= 0) {
    p->lastPosition = at / GST_MSECOND;
  }
  return p->lastPosition;
}

void SongPlayer::SetState(State state) {
  if (state == state_) return;
  state_ = state;
  emit stateChanged(state);
}

void SongPlayer::ReadDuration() {
  gint64 length = 0;
  if (!gst_element_query_duration(pipeline_->playbin, GST_FORMAT_TIME, &length) || length <= 0) {
    return;
  }
  if (length / GST_MSECOND == duration_) return;
  duration_ = length / GST_MSECOND;
  emit durationChanged(duration_);
}

void SongPlayer::Take(GstMessage* message, int generation) {
  Pipeline* p = pipeline_.get();
  if (p == nullptr || p->playbin == nullptr || p->generation != generation) return;
  const GstMessageType type = GST_MESSAGE_TYPE(message);
  if (type == GST_MESSAGE_ERROR) {
    if (error_ != Error::kNone) return;  // the first error says why
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    error_ = ErrorOf(error);
    errorDetails_ = QString::fromUtf8(error->message);
    g_error_free(error);
    g_free(debug);
    // Nothing more plays from this pipeline; Load starts a new one.
    gst_element_set_state(p->playbin, GST_STATE_NULL);
    p->ticker.stop();
    SetState(State::kStopped);
    emit failed();
  } else if (type == GST_MESSAGE_EOS) {
    p->atEnd = true;
    p->ticker.stop();
    gst_element_set_state(p->playbin, GST_STATE_PAUSED);
    SetState(State::kStopped);
    emit positionChanged(duration_);
    emit ended();
  } else if (type == GST_MESSAGE_ASYNC_DONE && GST_MESSAGE_SRC(message) == GST_OBJECT(p->playbin)) {
    // The pipeline holds sound at its new place: prerolled after opening, or a seek done.
    p->seekingTo = -1;
    ReadDuration();
    if (!p->open) {
      p->open = true;
      if (pendingSeek_ >= 0) {
        const qint64 at = pendingSeek_;
        pendingSeek_ = -1;
        Seek(at);
      }
    }
  } else if (type == GST_MESSAGE_DURATION_CHANGED) {
    ReadDuration();
  }
}

}  // namespace lumivo::qt
