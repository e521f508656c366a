#pragma once

// Fixtures for editor tests: a scheduler whose clock the test advances, dialogs that
// answer from the test, and a private home folder so project files land in a temporary
// Documents folder.

#include "canvas/EditorDialogs.h"
#include "canvas/EditorScheduler.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace tavrello::test {

class ManualScheduler final : public EditorScheduler {
public:
    struct Pending {
        qint64 due;
        QPointer<QObject> guard;
        std::function<void()> callback;
        std::shared_ptr<bool> alive;
        bool hadGuard = false;
    };

    class Timer final : public RestartableTimer {
    public:
        explicit Timer(ManualScheduler& owner) : owner_(owner) {}
        ~Timer() override { stop(); }
        void start(int ms, std::function<void()> callback) override {
            stop();
            alive_ = std::make_shared<bool>(true);
            owner_.pending_.push_back({owner_.now_ + ms, nullptr, std::move(callback), alive_, false});
            ++owner_.timerStarts;
        }
        void stop() override {
            if (alive_)
                *alive_ = false;
            alive_.reset();
        }
        bool isActive() const override { return alive_ && *alive_; }

    private:
        friend class ManualScheduler;
        ManualScheduler& owner_;
        std::shared_ptr<bool> alive_;
    };

    void after(int ms, QObject* guard, std::function<void()> callback) override {
        pending_.push_back(
            {now_ + ms, guard, std::move(callback), std::make_shared<bool>(true), guard != nullptr});
    }
    std::unique_ptr<RestartableTimer> makeTimer() override { return std::make_unique<Timer>(*this); }

    // Runs everything due up to now + ms, in time order.
    void advance(qint64 ms) {
        const qint64 target = now_ + ms;
        for (;;) {
            auto next = std::min_element(pending_.begin(), pending_.end(),
                                         [](const Pending& a, const Pending& b) { return a.due < b.due; });
            if (next == pending_.end() || next->due > target)
                break;
            Pending p = std::move(*next);
            pending_.erase(next);
            now_ = p.due;
            const bool guardOk = !p.hadGuard || !p.guard.isNull();
            if (*p.alive && guardOk) {
                *p.alive = false;
                p.callback();
            }
        }
        now_ = target;
    }

    int timerStarts = 0;

private:
    qint64 now_ = 0;
    std::vector<Pending> pending_;
};

class ScriptedDialogs final : public EditorDialogs {
public:
    std::optional<QUrl> saveAnswer;
    std::optional<QString> openAnswer;
    QStringList alerts;
    int savePanels = 0;
    QStringList openPanelFolders; // where each open panel started

    std::optional<QUrl> askSaveURL(const SavePanelRequest&) override {
        ++savePanels;
        return saveAnswer;
    }
    // What happens while an alert is up (the application going to the background, a timer).
    std::function<void()> duringAlert;
    void showError(const QString& title, const AppError& error) override {
        alerts << title + ": " + error.message;
        if (duringAlert)
            duringAlert();
    }
    std::optional<QString> chooseProjectToOpen(const QString& startFolder) override {
        openPanelFolders << startFolder;
        return openAnswer;
    }
    void showAlert(const QString& message, const QString& informativeText) override {
        alerts << message + ": " + informativeText;
        if (duringAlert)
            duringAlert();
    }
    // Each question about changes that cannot be saved where they belong is kept (message |
    // informative text | discard button) and counted; answered in turn from unsavedAnswers, then
    // with saveElsewhereAnswer once they run out.
    QList<UnsavedChoice> unsavedAnswers;
    QStringList unsavedQuestions;
    std::function<void()> beforeUnsavedAnswer; // what the user does while the question is up
    UnsavedChoice saveElsewhereAnswer = UnsavedChoice::cancel;
    int saveElsewhereOffers = 0;
    UnsavedChoice askToSaveElsewhere(const SaveProblem& problem) override {
        ++saveElsewhereOffers;
        unsavedQuestions << problem.message + " | " + problem.informativeText + " | " + problem.discardLabel;
        if (beforeUnsavedAnswer)
            beforeUnsavedAnswer();
        return unsavedAnswers.isEmpty() ? saveElsewhereAnswer : unsavedAnswers.takeFirst();
    }
};

// Points HOME (and so the Documents folder) at a temporary folder for the test's life and
// empties the settings.
class PrivateHome {
public:
    PrivateHome() : previous_(qgetenv("HOME")) {
        qputenv("HOME", dir_.path().toUtf8());
        QSettings().clear();
    }
    ~PrivateHome() {
        qputenv("HOME", previous_);
        QSettings().clear();
    }
    QString documents() const { return dir_.path() + "/Documents"; }
    QString projectsFolder() const { return documents() + "/Tavrello Projects"; }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
};

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace tavrello::test
