// The MIDI system over the ALSA sequencer. An endpoint's unique ID is its
// sequencer address (client × 256 + port, never 0 since the system client 0
// is not listed); the port's name is the endpoint's name and its client's
// name the model. Received events are turned back into MIDI bytes and
// stamped with the up-time at which they were read; the sequencer's
// announcements of ports coming and going become set-up notifications.

#include "platform/midi/MidiHardware.h"

#include "platform/runloop/Clock.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <map>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// ALSA prints its own complaints on stderr; we report failures ourselves.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

constexpr std::size_t kMaxEventBytes = 256;

class AlsaMidi final : public MidiHardware {
public:
    explicit AlsaMidi(snd_seq_t* seq) : seq_(seq) { clientId_ = snd_seq_client_id(seq_); }
    ~AlsaMidi() override {
        exit_.store(true);
        if (reader_.joinable()) reader_.join();
        snd_seq_close(seq_);
    }

    int createClient(const std::string& name, MidiNotifyProc notify) override {
        {
            std::lock_guard lock(mu_);
            notify_ = std::move(notify);
        }
        snd_seq_set_client_name(seq_, name.c_str());
        // Port announcements from the system client tell us of plugs and unplugs.
        announcePort_ = snd_seq_create_simple_port(seq_, "announce", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                                   SND_SEQ_PORT_TYPE_APPLICATION);
        if (announcePort_ >= 0)
            snd_seq_connect_from(seq_, announcePort_, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
        if (!reader_.joinable()) reader_ = std::thread([this] { ReadLoop(); });
        return 0;
    }

    int createInputPort(const std::string& name, MidiReadProc read) override {
        {
            std::lock_guard lock(mu_);
            read_ = std::move(read);
        }
        inPort_ = snd_seq_create_simple_port(seq_, name.c_str(), SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                             SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        return inPort_ < 0 ? inPort_ : 0;
    }

    int createOutputPort(const std::string& name) override {
        outPort_ = snd_seq_create_simple_port(seq_, name.c_str(), SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                              SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        return outPort_ < 0 ? outPort_ : 0;
    }

    std::vector<MidiEndpointInfo> sources() override {
        return List(SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
    }
    std::vector<MidiEndpointInfo> destinations() override {
        return List(SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
    }

    int findObject(std::uint32_t id) override {
        snd_seq_port_info_t* info;
        snd_seq_port_info_alloca(&info);
        if (snd_seq_get_any_port_info(seq_, static_cast<int>(id >> 8), static_cast<int>(id & 0xFF), info) < 0)
            return kMidiObjectNone;
        const unsigned caps = snd_seq_port_info_get_capability(info);
        if ((caps & (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ)) ==
            (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ))
            return kMidiObjectSource;
        if ((caps & (SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE)) ==
            (SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE))
            return kMidiObjectDestination;
        return kMidiObjectNone;
    }

    int connectSource(std::uint32_t id, std::uintptr_t context) override {
        if (inPort_ < 0) return -1;
        const int err = snd_seq_connect_from(seq_, inPort_, static_cast<int>(id >> 8), static_cast<int>(id & 0xFF));
        if (err < 0 && err != -EBUSY) return err;
        std::lock_guard lock(mu_);
        contexts_[id] = context;
        return 0;
    }

    int disconnectSource(std::uint32_t id) override {
        if (inPort_ < 0) return -1;
        {
            std::lock_guard lock(mu_);
            contexts_.erase(id);
        }
        return snd_seq_disconnect_from(seq_, inPort_, static_cast<int>(id >> 8), static_cast<int>(id & 0xFF));
    }

    int send(std::uint32_t destinationID, std::uint64_t, const std::uint8_t* bytes, std::size_t length) override {
        if (outPort_ < 0) return -1;
        std::lock_guard lock(sendMu_);
        if (!encoder_ && snd_midi_event_new(kMaxEventBytes, &encoder_) < 0) return -1;
        snd_midi_event_reset_encode(encoder_);
        std::size_t at = 0;
        while (at < length) {
            snd_seq_event_t ev;
            snd_seq_ev_clear(&ev);
            const long used = snd_midi_event_encode(encoder_, bytes + at, static_cast<long>(length - at), &ev);
            if (used <= 0) return -1;
            at += static_cast<std::size_t>(used);
            if (ev.type == SND_SEQ_EVENT_NONE) continue;
            snd_seq_ev_set_source(&ev, outPort_);
            snd_seq_ev_set_dest(&ev, static_cast<int>(destinationID >> 8), static_cast<int>(destinationID & 0xFF));
            snd_seq_ev_set_direct(&ev);
            const int err = snd_seq_event_output_direct(seq_, &ev);
            if (err < 0) return err;
        }
        return 0;
    }

private:
    std::vector<MidiEndpointInfo> List(unsigned wanted) {
        std::vector<MidiEndpointInfo> out;
        snd_seq_client_info_t* client;
        snd_seq_port_info_t* port;
        snd_seq_client_info_alloca(&client);
        snd_seq_port_info_alloca(&port);
        snd_seq_client_info_set_client(client, -1);
        while (snd_seq_query_next_client(seq_, client) >= 0) {
            const int c = snd_seq_client_info_get_client(client);
            if (c == SND_SEQ_CLIENT_SYSTEM || c == clientId_) continue;
            snd_seq_port_info_set_client(port, c);
            snd_seq_port_info_set_port(port, -1);
            while (snd_seq_query_next_port(seq_, port) >= 0) {
                const unsigned caps = snd_seq_port_info_get_capability(port);
                if ((caps & wanted) != wanted || (caps & SND_SEQ_PORT_CAP_NO_EXPORT)) continue;
                MidiEndpointInfo e;
                e.uniqueID = static_cast<std::uint32_t>(c) << 8 | static_cast<std::uint32_t>(snd_seq_port_info_get_port(port));
                e.model = snd_seq_client_info_get_name(client);
                e.name = snd_seq_port_info_get_name(port);
                out.push_back(std::move(e));
            }
        }
        return out;
    }

    void ReadLoop() {
        snd_midi_event_t* decoder = nullptr;
        if (snd_midi_event_new(kMaxEventBytes, &decoder) < 0) return;
        snd_midi_event_no_status(decoder, 1); // every message with its status byte
        const int count = snd_seq_poll_descriptors_count(seq_, POLLIN);
        std::vector<pollfd> fds(static_cast<std::size_t>(count > 0 ? count : 1));
        snd_seq_poll_descriptors(seq_, fds.data(), static_cast<unsigned>(fds.size()), POLLIN);
        std::uint8_t bytes[kMaxEventBytes];
        while (!exit_.load()) {
            if (poll(fds.data(), fds.size(), 100) <= 0) continue;
            snd_seq_event_t* ev = nullptr;
            while (snd_seq_event_input(seq_, &ev) >= 0 && ev) {
                const std::uint64_t stamp = AbsoluteToNanoseconds(UpTime());
                if (ev->dest.port == announcePort_) {
                    Notify(ev->type);
                } else if (ev->dest.port == inPort_) {
                    snd_midi_event_reset_decode(decoder);
                    const long n = snd_midi_event_decode(decoder, bytes, sizeof bytes, ev);
                    if (n > 0) Deliver(ev->source, bytes, static_cast<std::size_t>(n), stamp);
                }
                if (snd_seq_event_input_pending(seq_, 0) <= 0) break;
            }
        }
        snd_midi_event_free(decoder);
    }

    void Notify(int type) {
        int kind = 0;
        switch (type) {
        case SND_SEQ_EVENT_PORT_START:
        case SND_SEQ_EVENT_CLIENT_START: kind = kMidiMsgObjectAdded; break;
        case SND_SEQ_EVENT_PORT_EXIT:
        case SND_SEQ_EVENT_CLIENT_EXIT: kind = kMidiMsgObjectRemoved; break;
        case SND_SEQ_EVENT_PORT_CHANGE:
        case SND_SEQ_EVENT_CLIENT_CHANGE: kind = kMidiMsgPropertyChanged; break;
        default: return;
        }
        MidiNotifyProc n;
        {
            std::lock_guard lock(mu_);
            n = notify_;
        }
        if (n) n(kind);
    }

    void Deliver(const snd_seq_addr_t& from, const std::uint8_t* bytes, std::size_t length, std::uint64_t stamp) {
        const std::uint32_t id = static_cast<std::uint32_t>(from.client) << 8 | from.port;
        MidiReadProc r;
        std::uintptr_t context = 0;
        {
            std::lock_guard lock(mu_);
            auto it = contexts_.find(id);
            if (it != contexts_.end()) context = it->second;
            r = read_;
        }
        if (r) r(bytes, length, stamp, context);
    }

    snd_seq_t* seq_;
    int clientId_ = -1;
    int inPort_ = -1;
    int outPort_ = -1;
    int announcePort_ = -1;
    std::mutex mu_;
    std::mutex sendMu_;
    snd_midi_event_t* encoder_ = nullptr;
    MidiNotifyProc notify_;
    MidiReadProc read_;
    std::map<std::uint32_t, std::uintptr_t> contexts_;
    std::atomic<bool> exit_{false};
    std::thread reader_;
};

} // namespace

MidiHardware* AlsaMidiHardware(std::string* whyNot) {
    static std::once_flag once;
    static MidiHardware* hardware = nullptr;
    static std::string reason;
    std::call_once(once, [] {
        snd_lib_error_set_handler(QuietAlsaErrors);
        if (access("/dev/snd/seq", R_OK | W_OK) != 0) {
            reason = "no ALSA sequencer (/dev/snd/seq)";
            return;
        }
        snd_seq_t* seq = nullptr;
        const int err = snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
        if (err < 0) {
            reason = std::string("cannot open the ALSA sequencer: ") + snd_strerror(err);
            return;
        }
        // The object lives for the whole run, as the MIDI input does.
        hardware = new AlsaMidi(seq);
    });
    if (!hardware && whyNot) *whyNot = reason;
    return hardware;
}

} // namespace platform
