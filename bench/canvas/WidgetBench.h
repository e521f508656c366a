#pragma once

// What the editor's benchmarks share: the median of their figures, the milliseconds since a
// moment, the application they run in and their main function (that application, then every
// benchmark).

#include <QApplication>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

inline double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The application a benchmark of widgets runs in: on the offscreen platform unless another is
// asked for, with private settings and no log lines.
class WidgetBenchApplication {
public:
    WidgetBenchApplication(int& argc, char** argv) : app_((offscreenUnlessAsked(), argc), argv) {
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_.path());
        QLoggingCategory::setFilterRules("com.app.Tavrello.*=false");
    }

private:
    static void offscreenUnlessAsked() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    QApplication app_;
    QTemporaryDir settings_;
};

inline int runWidgetBenchmarks(int argc, char** argv) {
    WidgetBenchApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
