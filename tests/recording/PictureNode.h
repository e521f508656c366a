#pragma once

// A PipeWire video node in the test's own process, on the PipeWire the process finds
// (PrivatePipeWire), that sends 320x240 pictures; there is no session manager, so the test
// links it to each stream that reads it.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

namespace tavrello::test {

constexpr int pictureWidth = 320;
constexpr int pictureHeight = 240;
// Every pixel the node sends, in BGRx byte order.
constexpr uint8_t pixel[4] = {0x30, 0x60, 0x90, 0xff};

// How a node sends its pictures.
enum class Sends {
    // As fast as the graph runs.
    continuously,
    // As a desktop sends a still screen: one picture each time its stream starts streaming.
    stillScreen,
    // The same, but the first of them is lost (a busy desktop sent it before the reader ran).
    stillScreenFirstLost,
    // Nothing at all.
    nothing,
};

// A PipeWire video node of this process that drives its own graph: a timer starts a cycle
// every tenth of a millisecond and every cycle fills a picture, faster than a reader hands
// them on, so that at any moment a picture is on its way to the reader (or it sends as
// `Sends` says). It also watches for the input ports of other nodes, so that the test can
// link it to them.
class PictureNode {
public:
    explicit PictureNode(Sends sends = Sends::continuously) : sends_(sends) {
        pw_init(nullptr, nullptr);
        loop_ = pw_thread_loop_new("test-pictures", nullptr);
        context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
        if (!context_ || pw_thread_loop_start(loop_) < 0)
            return;
        pw_thread_loop_lock(loop_);
        core_ = pw_context_connect(context_, nullptr, 0);
        if (core_) {
            registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
            pw_registry_add_listener(registry_, &registryListener_, &registryEvents, this);
            stream_ = pw_stream_new(
                core_, "test pictures",
                pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Source", nullptr));
            pw_stream_add_listener(stream_, &streamListener_, &streamEvents, this);
            uint8_t bytes[1024];
            spa_pod_builder builder = SPA_POD_BUILDER_INIT(bytes, sizeof(bytes));
            spa_rectangle size = SPA_RECTANGLE(pictureWidth, pictureHeight);
            spa_fraction rate = SPA_FRACTION(60, 1);
            const spa_pod* params[1];
            params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
                &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
                SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
                SPA_FORMAT_VIDEO_format, SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx), SPA_FORMAT_VIDEO_size,
                SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
            pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                              pw_stream_flags(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
            timer_ = pw_loop_add_timer(pw_thread_loop_get_loop(loop_), &PictureNode::tick, this);
            if (sends_ == Sends::continuously) {
                timespec interval{0, 100000};
                pw_loop_update_timer(pw_thread_loop_get_loop(loop_), timer_, &interval, &interval, false);
            }
        }
        pw_thread_loop_unlock(loop_);
    }
    ~PictureNode() {
        if (!loop_)
            return;
        // PipeWire's data thread queues calls with the stream's address for this loop (its
        // pictures, the end of each cycle): the stream leaves the data thread first, the
        // calls already queued run while it is still there (the loop's thread runs them while
        // this one waits, the lock let go), and only then is it freed.
        pw_thread_loop_lock(loop_);
        if (timer_)
            pw_loop_destroy_source(pw_thread_loop_get_loop(loop_), timer_);
        if (stream_)
            pw_stream_disconnect(stream_);
        pw_loop_invoke(pw_thread_loop_get_loop(loop_), nullptr, 0, nullptr, 0, true, nullptr);
        for (pw_proxy* link : links_)
            pw_proxy_destroy(link);
        if (stream_)
            pw_stream_destroy(stream_);
        if (registry_)
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
        if (core_)
            pw_core_disconnect(core_);
        pw_thread_loop_unlock(loop_);
        pw_thread_loop_stop(loop_);
        if (context_)
            pw_context_destroy(context_);
        pw_thread_loop_destroy(loop_);
    }
    PictureNode(const PictureNode&) = delete;
    PictureNode& operator=(const PictureNode&) = delete;

    // The node's id once it is ready to send, else 0.
    uint32_t waitUntilReady(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [this] { return nodeId_ != 0; });
        return nodeId_;
    }

    // Links this node to the first input port that is not linked yet, once there is one.
    bool linkNextInput(std::chrono::milliseconds timeout) {
        InputPort port;
        uint32_t output = 0;
        {
            std::unique_lock lock(mutex_);
            output = nodeId_;
            const auto unlinked = [this] {
                return std::find_if(inputs_.begin(), inputs_.end(),
                                    [](const InputPort& p) { return !p.linked; });
            };
            if (!changed_.wait_for(lock, timeout, [&] { return unlinked() != inputs_.end(); }))
                return false;
            const auto next = unlinked();
            next->linked = true;
            port = *next;
        }
        pw_thread_loop_lock(loop_);
        pw_properties* props = pw_properties_new(nullptr, nullptr);
        pw_properties_setf(props, PW_KEY_LINK_OUTPUT_NODE, "%u", output);
        pw_properties_setf(props, PW_KEY_LINK_INPUT_NODE, "%u", port.nodeId);
        pw_properties_setf(props, PW_KEY_LINK_INPUT_PORT, "%u", port.id);
        auto* link = static_cast<pw_proxy*>(pw_core_create_object(
            core_, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &props->dict, 0));
        pw_properties_free(props);
        if (link)
            links_.push_back(link);
        pw_thread_loop_unlock(loop_);
        return link != nullptr;
    }

    int64_t picturesSent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }

    // How many times the node's stream started streaming.
    int starts() const {
        std::lock_guard lock(mutex_);
        return starts_;
    }

private:
    struct InputPort {
        uint32_t id = 0;
        uint32_t nodeId = 0;
        bool linked = false;
    };

    static void tick(void* data, uint64_t) {
        auto* self = static_cast<PictureNode*>(data);
        if (pw_stream_get_state(self->stream_, nullptr) == PW_STREAM_STATE_STREAMING)
            pw_stream_trigger_process(self->stream_);
    }

    static void process(void* data) {
        auto* self = static_cast<PictureNode*>(data);
        pw_buffer* buffer = pw_stream_dequeue_buffer(self->stream_);
        if (!buffer)
            return;
        spa_data& out = buffer->buffer->datas[0];
        if (out.data) {
            const uint32_t stride = pictureWidth * 4;
            static const std::vector<uint8_t> row = [] {
                std::vector<uint8_t> bytes(pictureWidth * 4);
                for (size_t i = 0; i < bytes.size(); i += 4)
                    std::memcpy(bytes.data() + i, pixel, 4);
                return bytes;
            }();
            for (int y = 0; y < pictureHeight; ++y)
                std::memcpy(static_cast<uint8_t*>(out.data) + size_t(y) * stride, row.data(), row.size());
            out.chunk->offset = 0;
            out.chunk->stride = int32_t(stride);
            out.chunk->size = stride * pictureHeight;
            std::lock_guard lock(self->mutex_);
            ++self->sent_;
        }
        pw_stream_queue_buffer(self->stream_, buffer);
    }

    static void paramChanged(void* data, uint32_t id, const spa_pod* param) {
        auto* self = static_cast<PictureNode*>(data);
        if (id != SPA_PARAM_Format || !param)
            return;
        uint8_t bytes[256];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(bytes, sizeof(bytes));
        const spa_pod* params[1];
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(8, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
            SPA_PARAM_BUFFERS_size, SPA_POD_Int(pictureWidth * pictureHeight * 4), SPA_PARAM_BUFFERS_stride,
            SPA_POD_Int(pictureWidth * 4), SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int(1 << SPA_DATA_MemFd)));
        pw_stream_update_params(self->stream_, params, 1);
    }

    static void stateChanged(void* data, pw_stream_state, pw_stream_state state, const char*) {
        auto* self = static_cast<PictureNode*>(data);
        if (state != PW_STREAM_STATE_PAUSED && state != PW_STREAM_STATE_STREAMING)
            return;
        bool sendOne = false;
        {
            std::lock_guard lock(self->mutex_);
            self->nodeId_ = pw_stream_get_node_id(self->stream_);
            if (state == PW_STREAM_STATE_STREAMING) {
                ++self->starts_;
                sendOne = self->sends_ == Sends::stillScreen ||
                          (self->sends_ == Sends::stillScreenFirstLost && self->starts_ > 1);
            }
        }
        if (sendOne) {
            // Once, a moment later, as a desktop paints the screen it was asked for.
            timespec soon{0, 5000000};
            timespec once{};
            pw_loop_update_timer(pw_thread_loop_get_loop(self->loop_), self->timer_, &soon, &once, false);
        }
        self->changed_.notify_all();
    }

    static void global(void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props) {
        auto* self = static_cast<PictureNode*>(data);
        if (std::strcmp(type, PW_TYPE_INTERFACE_Port) != 0 || !props)
            return;
        const char* direction = spa_dict_lookup(props, PW_KEY_PORT_DIRECTION);
        const char* node = spa_dict_lookup(props, PW_KEY_NODE_ID);
        if (!direction || !node || std::strcmp(direction, "in") != 0)
            return;
        {
            std::lock_guard lock(self->mutex_);
            self->inputs_.push_back({id, uint32_t(std::strtoul(node, nullptr, 10)), false});
        }
        self->changed_.notify_all();
    }

    static void globalRemoved(void* data, uint32_t id) {
        auto* self = static_cast<PictureNode*>(data);
        std::lock_guard lock(self->mutex_);
        std::erase_if(self->inputs_, [id](const InputPort& p) { return p.id == id; });
    }

    static constexpr pw_stream_events streamEvents = [] {
        pw_stream_events events{};
        events.version = PW_VERSION_STREAM_EVENTS;
        events.state_changed = &PictureNode::stateChanged;
        events.param_changed = &PictureNode::paramChanged;
        events.process = &PictureNode::process;
        return events;
    }();
    static constexpr pw_registry_events registryEvents = [] {
        pw_registry_events events{};
        events.version = PW_VERSION_REGISTRY_EVENTS;
        events.global = &PictureNode::global;
        events.global_remove = &PictureNode::globalRemoved;
        return events;
    }();

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_registry* registry_ = nullptr;
    pw_stream* stream_ = nullptr;
    spa_source* timer_ = nullptr;
    spa_hook registryListener_{};
    spa_hook streamListener_{};
    std::vector<pw_proxy*> links_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    uint32_t nodeId_ = 0;
    std::vector<InputPort> inputs_;
    int64_t sent_ = 0;
    const Sends sends_;
    int starts_ = 0;
};

} // namespace tavrello::test
