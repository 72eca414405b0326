#include "companion/platform/gnome/pipewire/pipewire_frames.h"

#include <fcntl.h>
#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

#include "companion/platform/gnome/pipewire/frame_cache.h"
#include "companion/platform/gnome/pipewire/pixels.h"

namespace tarnwick::pipewire {

// Everything the PipeWire thread touches. Callbacks run on that thread
// with the loop locked; the cache is the only thing shared with readers.
struct PipewireFrames::Stream {
  uint32_t nodeId = 0;
  pw_thread_loop* loop = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  pw_registry* registry = nullptr;
  pw_stream* stream = nullptr;
  spa_hook coreListener{};
  spa_hook registryListener{};
  spa_hook streamListener{};
  int nodeCheck = -1;  // the sync after which the registry has listed the node
  bool nodeSeen = false;
  spa_video_info_raw format{};
  bool formatKnown = false;
  // Our own descriptor of each buffer's memory file. The daemon closes its
  // descriptors as soon as the cast ends, before the buffers are removed,
  // while the cache may still read the buffer it holds; a descriptor of
  // our own cannot be closed, or its number reused, under a reader.
  std::map<pw_buffer*, int> bufferFiles;
  FrameCache cache;

  ~Stream();
};

namespace {

// The cursor bitmap's largest size asked for, in pixels a side.
constexpr int kCursorSide = 1024;

// The stream buffers asked for (see requestBuffers), and the most taken
// should the cast insist on more.
constexpr int kBuffers = 6;
constexpr int kMostBuffers = 16;

constexpr size_t cursorMetaSize(int width, int height) {
  return sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) + static_cast<size_t>(width) * height * 4;
}

using Stream = PipewireFrames::Stream;

// Every supported format at any size and rate: the screen cast fixes them.
const spa_pod* enumFormat(spa_pod_builder& b) {
  spa_rectangle size{1920, 1080}, minSize{1, 1}, maxSize{16384, 16384};
  spa_fraction rate{0, 1}, minRate{0, 1}, maxRate{1000, 1};
  spa_pod_frame object, choice;
  spa_pod_builder_push_object(&b, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
  spa_pod_builder_add(&b, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
                      SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), 0);
  spa_pod_builder_prop(&b, SPA_FORMAT_VIDEO_format, 0);
  spa_pod_builder_push_choice(&b, &choice, SPA_CHOICE_Enum, 0);
  spa_pod_builder_id(&b, supportedFormats().front());  // the default
  for (uint32_t format : supportedFormats()) spa_pod_builder_id(&b, format);
  spa_pod_builder_pop(&b, &choice);
  spa_pod_builder_add(&b, SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &minSize, &maxSize),
                      SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &minRate, &maxRate), 0);
  return static_cast<const spa_pod*>(spa_pod_builder_pop(&b, &object));
}

// Once the format is fixed: shared-memory files (read while the frame in
// them is asked for, long after the buffer came), a header and the cursor.
// The cast offers many buffers (16 on GNOME 43, 8 MB each at 1920x1080);
// the latest frame needs four: one the cache holds, one the shell writes
// into, and two on their way back to it, since PipeWire returns a buffer
// given back only on a later cycle. The shell drops a frame or a cursor
// update that finds no free buffer, and a screen that then stops changing
// would stay stale; with three it found none a few times in each run of the
// GNOME capture tests, and on a machine loaded well past its cores a cursor
// update was lost once with four, so two more are kept for a slow reader.
// They cost this process only their metadata: their pixels are never
// mapped here.
void requestBuffers(Stream& s) {
  uint8_t space[1024];
  spa_pod_builder b = SPA_POD_BUILDER_INIT(space, sizeof space);
  const spa_pod* params[3];
  params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
      SPA_POD_CHOICE_RANGE_Int(kBuffers, kBuffers, kMostBuffers), SPA_PARAM_BUFFERS_dataType,
      SPA_POD_CHOICE_FLAGS_Int(1 << SPA_DATA_MemFd)));
  params[1] = static_cast<const spa_pod*>(
      spa_pod_builder_add_object(&b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
                                 SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
  params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
      SPA_PARAM_META_size,
      SPA_POD_CHOICE_RANGE_Int(cursorMetaSize(64, 64), cursorMetaSize(1, 1), cursorMetaSize(kCursorSide, kCursorSide))));
  pw_stream_update_params(s.stream, params, 3);
}

void onParamChanged(void* data, uint32_t id, const spa_pod* param) {
  auto& s = *static_cast<Stream*>(data);
  if (id != SPA_PARAM_Format || !param) return;
  uint32_t mediaType = 0, mediaSubtype = 0;
  if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
      mediaSubtype != SPA_MEDIA_SUBTYPE_raw)
    return;
  spa_video_info_raw format{};
  if (spa_format_video_raw_parse(param, &format) < 0) return;
  s.format = format;
  s.formatKnown = true;
  requestBuffers(s);
}

// The cursor bitmap inside the metadata, when it lies wholly within it.
std::optional<FrameView> bitmapIn(const spa_meta& region, const spa_meta_cursor& meta) {
  if (meta.bitmap_offset < sizeof(spa_meta_cursor) || meta.bitmap_offset + sizeof(spa_meta_bitmap) > region.size)
    return std::nullopt;
  auto* bitmap = SPA_PTROFF(&meta, meta.bitmap_offset, const spa_meta_bitmap);
  FrameView view{static_cast<int>(bitmap->size.width), static_cast<int>(bitmap->size.height), bitmap->stride,
                 bitmap->format, SPA_PTROFF(bitmap, bitmap->offset, const uint8_t)};
  if (view.width == 0 || view.height == 0) return view;  // the cursor is hidden
  size_t end = meta.bitmap_offset + size_t{bitmap->offset} + static_cast<size_t>(view.stride) * (view.height - 1) +
               static_cast<size_t>(view.width) * 4;
  if (view.width > kCursorSide || view.height > kCursorSide || view.stride < view.width * 4 || end > region.size)
    return std::nullopt;
  return view;
}

// The cursor as this buffer describes it; the previous bitmap stays when
// the buffer only moves the cursor.
void readCursor(Stream& s, spa_buffer* buffer) {
  spa_meta* region = spa_buffer_find_meta(buffer, SPA_META_Cursor);
  if (!region || region->size < sizeof(spa_meta_cursor)) return;
  const auto& meta = *static_cast<const spa_meta_cursor*>(region->data);
  if (!spa_meta_cursor_is_valid(&meta)) return;
  Cursor cursor = s.cache.cursor();
  cursor.x = meta.position.x;
  cursor.y = meta.position.y;
  if (meta.bitmap_offset != 0) {
    std::optional<FrameView> bitmap = bitmapIn(*region, meta);
    std::optional<std::vector<uint32_t>> argb;
    if (bitmap && bitmap->width > 0 && bitmap->height > 0) argb = premultipliedArgbOf(*bitmap);
    cursor.hotspotX = meta.hotspot.x;
    cursor.hotspotY = meta.hotspot.y;
    cursor.width = argb ? bitmap->width : 0;
    cursor.height = argb ? bitmap->height : 0;
    cursor.argb = argb ? std::move(*argb) : std::vector<uint32_t>{};
    // An empty bitmap is how the stream says the cursor is hidden.
    cursor.visible = !cursor.argb.empty();
  }
  s.cache.storeCursor(std::move(cursor));
}

// Where the buffer's frame lies, unless the buffer carries none (a
// cursor-only update) or its contents are marked unusable.
std::optional<BufferFrame> frameIn(Stream& s, pw_buffer* buffer) {
  spa_buffer* b = buffer->buffer;
  auto* header = static_cast<spa_meta_header*>(spa_buffer_find_meta_data(b, SPA_META_Header, sizeof(spa_meta_header)));
  if (header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED)) return std::nullopt;
  if (!s.formatKnown || b->n_datas < 1) return std::nullopt;
  const spa_data& d = b->datas[0];
  if (!d.chunk || d.maxsize == 0 || d.chunk->size == 0 || (d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED))
    return std::nullopt;
  int width = static_cast<int>(s.format.size.width), height = static_cast<int>(s.format.size.height);
  int stride = d.chunk->stride > 0 ? d.chunk->stride : width * 4;
  size_t offset = d.chunk->offset % d.maxsize;
  size_t needed = static_cast<size_t>(stride) * (height - 1) + static_cast<size_t>(width) * 4;
  if (stride < width * 4 || height < 1 || offset + needed > d.maxsize) return std::nullopt;
  auto file = s.bufferFiles.find(buffer);
  if (file == s.bufferFiles.end()) return std::nullopt;
  return BufferFrame{buffer, width, height, stride, s.format.format, file->second,
                     static_cast<off_t>(d.mapoffset + offset)};
}

// Keeps the newest buffer with a frame from the stream and gives every
// other one back at once.
void onProcess(void* data) {
  auto& s = *static_cast<Stream*>(data);
  while (pw_buffer* buffer = pw_stream_dequeue_buffer(s.stream)) {
    readCursor(s, buffer->buffer);
    std::optional<BufferFrame> frame = frameIn(s, buffer);
    void* done = frame ? s.cache.hold(*frame) : buffer;
    if (done) pw_stream_queue_buffer(s.stream, static_cast<pw_buffer*>(done));
  }
}

// The stream maps no buffer (no PW_STREAM_FLAG_MAP_BUFFERS): the shell's
// memory is read from its file only when a frame is asked for, so its
// pages never count in this process.
void onAddBuffer(void* data, pw_buffer* buffer) {
  auto& s = *static_cast<Stream*>(data);
  if (buffer->buffer->n_datas < 1) return;
  const spa_data& d = buffer->buffer->datas[0];
  if (d.type != SPA_DATA_MemFd || d.fd < 0) return;
  int own = ::fcntl(static_cast<int>(d.fd), F_DUPFD_CLOEXEC, 0);
  if (own >= 0) s.bufferFiles[buffer] = own;
}

// The stream frees a buffer (a new format, the end): when it holds the
// latest frame, that goes first, so no reader is left in it.
void onRemoveBuffer(void* data, pw_buffer* buffer) {
  auto& s = *static_cast<Stream*>(data);
  s.cache.drop(buffer);
  if (auto file = s.bufferFiles.find(buffer); file != s.bufferFiles.end()) {
    ::close(file->second);
    s.bufferFiles.erase(file);
  }
}

void onStreamState(void* data, pw_stream_state, pw_stream_state state, const char* error) {
  auto& s = *static_cast<Stream*>(data);
  if (state == PW_STREAM_STATE_ERROR)
    s.cache.fail(std::string("the screen-cast stream failed: ") + (error ? error : "no reason given"));
  else if (state == PW_STREAM_STATE_UNCONNECTED)
    s.cache.fail("the screen-cast stream was disconnected");
}

void onCoreError(void* data, uint32_t id, int, int res, const char* message) {
  auto& s = *static_cast<Stream*>(data);
  if (id != PW_ID_CORE) return;
  if (res == -EPIPE) return s.cache.fail("the PipeWire daemon is gone");
  s.cache.fail(std::string("the PipeWire daemon reported an error: ") + (message ? message : std::strerror(-res)));
}

void onCoreDone(void* data, uint32_t id, int seq) {
  auto& s = *static_cast<Stream*>(data);
  if (id == PW_ID_CORE && seq == s.nodeCheck && !s.nodeSeen)
    s.cache.fail("the PipeWire daemon has no node " + std::to_string(s.nodeId));
}

void onGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict*) {
  auto& s = *static_cast<Stream*>(data);
  if (id == s.nodeId && std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) s.nodeSeen = true;
}

void onGlobalRemove(void* data, uint32_t id) {
  auto& s = *static_cast<Stream*>(data);
  if (id == s.nodeId) s.cache.fail("the screen-cast node is gone");
}

const pw_stream_events kStreamEvents = [] {
  pw_stream_events events{};
  events.version = PW_VERSION_STREAM_EVENTS;
  events.state_changed = onStreamState;
  events.param_changed = onParamChanged;
  events.process = onProcess;
  events.add_buffer = onAddBuffer;
  events.remove_buffer = onRemoveBuffer;
  return events;
}();

const pw_core_events kCoreEvents = [] {
  pw_core_events events{};
  events.version = PW_VERSION_CORE_EVENTS;
  events.done = onCoreDone;
  events.error = onCoreError;
  return events;
}();

const pw_registry_events kRegistryEvents = [] {
  pw_registry_events events{};
  events.version = PW_VERSION_REGISTRY_EVENTS;
  events.global = onGlobal;
  events.global_remove = onGlobalRemove;
  return events;
}();

// Sets up the core, the registry watch and the stream; called with the
// loop locked. False, with the reason, when the daemon cannot be reached.
bool start(Stream& s, std::string& error) {
  s.core = pw_context_connect(s.context, nullptr, 0);
  if (!s.core) {
    error = std::string("cannot reach the PipeWire daemon: ") + std::strerror(errno);
    return false;
  }
  pw_core_add_listener(s.core, &s.coreListener, &kCoreEvents, &s);
  s.registry = pw_core_get_registry(s.core, PW_VERSION_REGISTRY, 0);
  pw_registry_add_listener(s.registry, &s.registryListener, &kRegistryEvents, &s);
  s.nodeCheck = pw_core_sync(s.core, PW_ID_CORE, 0);
  s.stream = pw_stream_new(s.core, "tarnwick-screen-cast",
                           pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                             PW_KEY_MEDIA_ROLE, "Screen", nullptr));
  if (!s.stream) {
    error = std::string("cannot create a PipeWire stream: ") + std::strerror(errno);
    return false;
  }
  pw_stream_add_listener(s.stream, &s.streamListener, &kStreamEvents, &s);
  uint8_t space[1024];
  spa_pod_builder b = SPA_POD_BUILDER_INIT(space, sizeof space);
  const spa_pod* params[] = {enumFormat(b)};
  int result = pw_stream_connect(s.stream, PW_DIRECTION_INPUT, s.nodeId, PW_STREAM_FLAG_AUTOCONNECT, params, 1);
  if (result < 0) {
    error = std::string("cannot connect to the screen-cast node: ") + std::strerror(-result);
    return false;
  }
  return true;
}

}  // namespace

PipewireFrames::Stream::~Stream() {
  // Stopping the thread first means no callback runs while things go.
  if (loop) pw_thread_loop_stop(loop);
  if (stream) pw_stream_destroy(stream);
  if (registry) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
  if (core) pw_core_disconnect(core);
  if (context) pw_context_destroy(context);
  if (loop) pw_thread_loop_destroy(loop);
  for (auto [buffer, fd] : bufferFiles) ::close(fd);
}

std::unique_ptr<PipewireFrames> PipewireFrames::connect(uint32_t nodeId, std::string& error) {
  pw_init(nullptr, nullptr);
  auto s = std::make_unique<Stream>();
  s->nodeId = nodeId;
  s->loop = pw_thread_loop_new("tarnwick-pipewire", nullptr);
  if (s->loop) s->context = pw_context_new(pw_thread_loop_get_loop(s->loop), nullptr, 0);
  if (!s->context || pw_thread_loop_start(s->loop) < 0) {
    error = "cannot start a PipeWire loop";
    return nullptr;
  }
  pw_thread_loop_lock(s->loop);
  bool started = start(*s, error);
  pw_thread_loop_unlock(s->loop);
  if (!started) return nullptr;
  return std::unique_ptr<PipewireFrames>(new PipewireFrames(std::move(s)));
}

PipewireFrames::PipewireFrames(std::unique_ptr<Stream> stream) : stream_(std::move(stream)) {}
PipewireFrames::~PipewireFrames() = default;

std::shared_ptr<const Frame> PipewireFrames::latest(Deadline deadline, std::string& error) {
  return stream_->cache.latest(deadline, error);
}

Cursor PipewireFrames::cursor() { return stream_->cache.cursor(); }

bool PipewireFrames::ended() { return stream_->cache.ended(); }

}  // namespace tarnwick::pipewire
