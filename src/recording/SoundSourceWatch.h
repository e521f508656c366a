#pragma once

#include <QString>
#include <memory>
#include <optional>

namespace tavrello {

// Watches the sound server's source (microphone) a take reads, on a connection of its own, and
// tells when it goes away (unplugged, or its module unloaded): the server then moves the take's
// stream to another source, or ends it, and the take's reader alone would never know. The
// take's stream is then ended here, so that its reader, which may wait for sound that never
// comes, hears of it at once. Also says which microphone the take may go on with: the server's
// default source, when it is one (the monitor of an output is no microphone).
class SoundSourceWatch {
public:
    struct Source {
        QString name;
        QString description; // what the desktop's sound settings show for it
    };

    // Watches `source` (a source's name, or "default" for the default source as it is now),
    // read by the take's stream named `stream`; nullptr when no sound server answers within a
    // second or the source is unknown.
    static std::unique_ptr<SoundSourceWatch> start(const QString& source, const QString& stream);
    ~SoundSourceWatch();
    SoundSourceWatch(const SoundSourceWatch&) = delete;
    SoundSourceWatch& operator=(const SoundSourceWatch&) = delete;

    // The source watched.
    Source watched() const;
    // Whether it went away (read on any thread).
    bool gone() const;
    // The microphone to go on with now: the default source unless it is the one watched or a
    // monitor, or nothing. Waits for the server's answer, a second at most.
    std::optional<Source> replacement();
    // Watches `source`, read by the stream named `stream`, from now on in place of the one before.
    void follow(const Source& source, const QString& stream);

    struct Impl;

private:
    explicit SoundSourceWatch(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace tavrello
