#pragma once

// What a PulseAudio sink plays, recorded from its monitor by `parec` on a thread of its own,
// with every sample placed on the system's monotonic clock, which every process shares: a
// test compares when a sound was heard with when another process (the application) said
// something happened. Sample i was played at anchor + i / rate, where the anchor is the
// earliest moment the recorded samples could have been played by: each chunk that arrives
// at time T after n samples bounds it by T - n / rate; the smallest bound is the chunk read
// soonest after the sink played it, a few milliseconds of monitor latency at most.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrello::test {

// Seconds on CLOCK_MONOTONIC, the clock every process on the machine reads alike.
inline double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

class SinkMonitor {
public:
    static constexpr int rate = 48000;

    // Records the monitor of `sink` on the PulseAudio server named by PULSE_SERVER.
    explicit SinkMonitor(QString sink = QStringLiteral("tavrello_null")) : sink_(std::move(sink)) {}
    ~SinkMonitor() { stop(); }
    SinkMonitor(const SinkMonitor&) = delete;
    SinkMonitor& operator=(const SinkMonitor&) = delete;

    // Starts recording; true once the first samples have arrived.
    bool start(int timeoutMs = 10000) {
        stop_ = false;
        thread_ = std::thread([this] { run(); });
        const double until = monotonicSeconds() + timeoutMs / 1000.0;
        while (monotonicSeconds() < until) {
            {
                const std::lock_guard lock(mutex_);
                if (!samples_.empty())
                    return true;
                if (failed_)
                    return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    void stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

    QString error() const {
        const std::lock_guard lock(mutex_);
        return error_;
    }

    // The mono samples so far, and the monotonic time at which the first was played.
    std::vector<float> samples() const {
        const std::lock_guard lock(mutex_);
        return samples_;
    }
    double anchor() const {
        const std::lock_guard lock(mutex_);
        return anchor_;
    }
    std::size_t sampleCount() const {
        const std::lock_guard lock(mutex_);
        return samples_.size();
    }
    // Waits until the sink has played up to the monotonic time (plus what reaches the monitor
    // late); false after the timeout.
    bool waitUntilRecorded(double monotonicTime, int timeoutMs = 10000) const {
        const double until = monotonicSeconds() + timeoutMs / 1000.0;
        while (monotonicSeconds() < until) {
            {
                const std::lock_guard lock(mutex_);
                if (!samples_.empty() && anchor_ + double(samples_.size()) / rate >= monotonicTime)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    void run() {
        QProcess parec;
        parec.start(QStringLiteral("parec"),
                    {QStringLiteral("--raw"), QStringLiteral("--format=float32le"),
                     QStringLiteral("--rate=%1").arg(rate), QStringLiteral("--channels=1"),
                     QStringLiteral("--latency-msec=5"), QStringLiteral("--device=") + sink_ + ".monitor"});
        if (!parec.waitForStarted(5000)) {
            const std::lock_guard lock(mutex_);
            failed_ = true;
            error_ = QStringLiteral("parec did not start: ") + parec.errorString();
            return;
        }
        QByteArray pending;
        while (!stop_) {
            if (!parec.waitForReadyRead(20)) {
                if (parec.state() == QProcess::NotRunning) {
                    const std::lock_guard lock(mutex_);
                    failed_ = samples_.empty();
                    error_ = QStringLiteral("parec ended: ") +
                             QString::fromLocal8Bit(parec.readAllStandardError());
                    return;
                }
                continue;
            }
            const double arrived = monotonicSeconds();
            pending += parec.readAllStandardOutput();
            const qsizetype whole = pending.size() / qsizetype(sizeof(float));
            if (whole == 0)
                continue;
            const std::lock_guard lock(mutex_);
            const std::size_t before = samples_.size();
            samples_.resize(before + std::size_t(whole));
            std::memcpy(samples_.data() + before, pending.constData(), std::size_t(whole) * sizeof(float));
            pending.remove(0, whole * qsizetype(sizeof(float)));
            anchor_ = std::min(anchor_, arrived - double(samples_.size()) / rate);
        }
        parec.kill();
        parec.waitForFinished(3000);
    }

    QString sink_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<float> samples_;
    double anchor_ = std::numeric_limits<double>::infinity();
    bool failed_ = false;
    QString error_;
};

// The sound of a recording: where its bursts begin and how loud they are.
struct Bursts {
    std::vector<double> onsets; // seconds from the recording's first sample
    double peak = 0.0;          // the largest absolute sample
    double burstRms = 0.0;      // RMS over the 2 ms windows above the threshold
};

// Finds bursts in samples[from, to): a burst begins where the level of 1 ms windows first
// reaches `threshold` after at least `gap` seconds below it.
inline Bursts findBursts(const std::vector<float>& samples, std::size_t from, std::size_t to,
                         double threshold = 0.02, double gap = 0.2) {
    Bursts out;
    to = std::min(to, samples.size());
    const std::size_t window = SinkMonitor::rate / 1000;
    double lastLoud = -1e9; // the end of the last window at the threshold
    double energy = 0.0;
    std::size_t loudSamples = 0;
    for (std::size_t start = from; start + window <= to; start += window) {
        float level = 0.0f;
        double sum = 0.0;
        for (std::size_t i = start; i < start + window; ++i) {
            level = std::max(level, std::abs(samples[i]));
            sum += double(samples[i]) * samples[i];
        }
        out.peak = std::max(out.peak, double(level));
        const double t = double(start) / SinkMonitor::rate;
        if (level >= threshold) {
            if (t - lastLoud >= gap) {
                // The onset is the first sample of the window at the threshold.
                std::size_t i = start;
                while (i < start + window && std::abs(samples[i]) < threshold)
                    ++i;
                out.onsets.push_back(double(i) / SinkMonitor::rate);
            }
            lastLoud = double(start + window) / SinkMonitor::rate;
            energy += sum;
            loudSamples += window;
        }
    }
    out.burstRms = loudSamples ? std::sqrt(energy / double(loudSamples)) : 0.0;
    return out;
}

} // namespace tavrello::test
