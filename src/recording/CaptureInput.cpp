#include "recording/CaptureInput.h"

#include "document/AvPointers.h"

#include <QRegularExpression>
#include <mutex>
#include <sys/stat.h>
#include <vector>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

namespace tavrello {

QList<QPair<QString, QString>> CaptureInput::pulseOptions() {
    // Sound in packets of 20 ms (48 kHz stereo, 16 bits): the server's default hands over
    // seconds at once, which arrive late and are lost to the stop.
    return {{QStringLiteral("fragment_size"), QStringLiteral("3840")}};
}

CaptureInput CaptureInput::x11Screen(const QString& display, int framesPerSecond, bool drawCursor) {
    return {QStringLiteral("x11grab"),
            display,
            {{QStringLiteral("framerate"), QString::number(std::max(framesPerSecond, 1))},
             {QStringLiteral("draw_mouse"), drawCursor ? QStringLiteral("1") : QStringLiteral("0")}}};
}

CaptureInput CaptureInput::v4l2Camera(const QString& device) {
    return {QStringLiteral("v4l2"), device, {}};
}

CaptureInput CaptureInput::pulseSource(const QString& source) {
    return {QStringLiteral("pulse"), source, pulseOptions()};
}

CaptureInput CaptureInput::lavfi(const QString& graph, bool audio) {
    return {QStringLiteral("lavfi"),
            graph + (audio ? QStringLiteral(",arealtime") : QStringLiteral(",realtime")),
            {}};
}

bool isAllowedCaptureFormat(const QString& format) {
    return format == QLatin1String("x11grab") || format == QLatin1String("v4l2") ||
           format == QLatin1String("pulse") || format == QLatin1String("lavfi");
}

namespace {

// A filter a generated graph may hold, with its options in FFmpeg's order (a value given
// without its name sets the option at its place); each entry lists an option's names.
struct GraphFilter {
    const char* name;
    std::vector<std::vector<const char*>> options;
    SourceMedia media;
};

// The generated test sources, each with every option it has; none of them reads a file, the
// network or a device. Sources that do (movie, amovie, life and cellauto with a file …) and
// filters that draw a file's contents (drawtext with textfile …) are not here.
const std::vector<GraphFilter>& generatedSources() {
    static const std::vector<GraphFilter> sources = [] {
        const std::vector<std::vector<const char*>> common{
            {"size", "s"}, {"rate", "r"}, {"duration", "d"}, {"sar"}};
        auto with = [&common](std::vector<std::vector<const char*>> more) {
            std::vector<std::vector<const char*>> all = common;
            all.insert(all.end(), more.begin(), more.end());
            return all;
        };
        return std::vector<GraphFilter>{
            {"testsrc", with({{"decimals", "n"}}), SourceMedia::pictures},
            {"testsrc2", with({{"alpha"}}), SourceMedia::pictures},
            {"rgbtestsrc", with({{"complement", "co"}}), SourceMedia::pictures},
            {"yuvtestsrc", common, SourceMedia::pictures},
            {"smptebars", common, SourceMedia::pictures},
            {"smptehdbars", common, SourceMedia::pictures},
            {"pal75bars", common, SourceMedia::pictures},
            {"pal100bars", common, SourceMedia::pictures},
            {"nullsrc", common, SourceMedia::pictures},
            {"color",
             [&common] {
                 std::vector<std::vector<const char*>> all{{"color", "c"}};
                 all.insert(all.end(), common.begin(), common.end());
                 return all;
             }(),
             SourceMedia::pictures},
            {"allrgb", {{"rate", "r"}, {"duration", "d"}, {"sar"}}, SourceMedia::pictures},
            {"allyuv", {{"rate", "r"}, {"duration", "d"}, {"sar"}}, SourceMedia::pictures},
            {"sine",
             {{"frequency", "f"},
              {"beep_factor", "b"},
              {"sample_rate", "r"},
              {"duration", "d"},
              {"samples_per_frame"}},
             SourceMedia::sound},
            {"anullsrc",
             {{"channel_layout", "cl"}, {"sample_rate", "r"}, {"nb_samples", "n"}, {"duration", "d"}},
             SourceMedia::sound},
            {"anoisesrc",
             {{"sample_rate", "r"},
              {"amplitude", "a"},
              {"duration", "d"},
              {"color", "colour", "c"},
              {"seed", "s"},
              {"nb_samples", "n"},
              {"density"}},
             SourceMedia::sound},
        };
    }();
    return sources;
}

// What may follow the source: pacing and time stamps, as a device would deliver its frames.
const std::vector<GraphFilter>& pacingFilters() {
    static const std::vector<GraphFilter> filters{
        {"realtime", {{"limit"}, {"speed"}}, SourceMedia::pictures},
        {"arealtime", {{"limit"}, {"speed"}}, SourceMedia::sound},
        {"settb", {{"expr", "tb"}}, SourceMedia::pictures},
        {"asettb", {{"expr", "tb"}}, SourceMedia::sound},
        {"setpts", {{"expr"}}, SourceMedia::pictures},
        {"asetpts", {{"expr"}}, SourceMedia::sound},
    };
    return filters;
}

const GraphFilter* findFilter(const std::vector<GraphFilter>& filters, const QString& name) {
    for (const GraphFilter& filter : filters)
        if (name == QLatin1String(filter.name))
            return &filter;
    return nullptr;
}

bool hasOption(const GraphFilter& filter, const QString& key) {
    for (const std::vector<const char*>& names : filter.options)
        for (const char* name : names)
            if (key == QLatin1String(name))
                return true;
    return false;
}

} // namespace

std::optional<QString> generatedSourceProblem(const QString& graph, SourceMedia media) {
    const auto refused = [&graph](const QString& why) {
        return QStringLiteral("\"%1\" is not a generated test source: %2").arg(graph, why);
    };
    // Without quotes, escapes, labels, second chains or spaces, every name and value below is
    // read exactly as FFmpeg's filter graph parser reads it. Anchored at the very end: "$"
    // alone would let a line break through there.
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_=:,.+*/()#@-]+")));
    if (!plain.match(graph).hasMatch())
        return refused(QStringLiteral("only letters, digits and = : , . + - * / ( ) # @ may be used"));
    const QStringList chain = graph.split(QLatin1Char(','));
    for (qsizetype i = 0; i < chain.size(); ++i) {
        const QString& filter = chain[i];
        const qsizetype equals = filter.indexOf(QLatin1Char('='));
        // "name@instance" is the filter "name".
        const QString name = filter.left(equals).section(QLatin1Char('@'), 0, 0);
        const GraphFilter* known = findFilter(i == 0 ? generatedSources() : pacingFilters(), name);
        if (!known)
            return refused(i == 0
                               ? QStringLiteral("\"%1\" is no generated source FFmpeg may record").arg(name)
                               : QStringLiteral("\"%1\" may not follow the source").arg(name));
        // A camera records pictures and a microphone sound; the other kind's source or filter
        // would fail only once the recording starts, or record nothing.
        if (known->media != media)
            return refused(media == SourceMedia::sound
                               ? QStringLiteral("\"%1\" makes pictures, not a microphone's sound").arg(name)
                               : QStringLiteral("\"%1\" makes sound, not a camera's pictures").arg(name));
        if (equals < 0)
            continue;
        const QStringList arguments = filter.mid(equals + 1).split(QLatin1Char(':'));
        bool named = false;
        for (qsizetype a = 0; a < arguments.size(); ++a) {
            const qsizetype keyEnd = arguments[a].indexOf(QLatin1Char('='));
            if (keyEnd < 0) {
                // A value in its option's place; FFmpeg takes none after a named one.
                if (named || a >= qsizetype(known->options.size()))
                    return refused(QStringLiteral("\"%1\" is not an option of %2").arg(arguments[a], name));
                continue;
            }
            named = true;
            const QString key = arguments[a].left(keyEnd);
            if (!hasOption(*known, key))
                return refused(QStringLiteral("\"%1\" is not an option of %2").arg(key, name));
        }
    }
    return std::nullopt;
}

std::optional<QString> captureInputProblem(const CaptureInput& input) {
    if (!isAllowedCaptureFormat(input.format))
        return QStringLiteral("\"%1\" is not a capture input").arg(input.format);
    // The device's own options could read the graph from a file.
    if (input.format == QLatin1String("lavfi") && !input.options.isEmpty())
        return QStringLiteral("A generated test source takes no input options");
    if (input.format == QLatin1String("v4l2")) {
        struct stat status {};
        if (::stat(input.url.toLocal8Bit().constData(), &status) != 0 || !S_ISCHR(status.st_mode))
            return QStringLiteral("\"%1\" is not a camera device").arg(input.url);
    }
    return std::nullopt;
}

AppError ffmpegError(int code, const QString& what) {
    return {QStringLiteral("FFmpeg"), code, what + QStringLiteral(": ") + ffmpegErrorText(code)};
}

CaptureOpenResult openCaptureInput(const CaptureInput& input, int (*interrupt)(void*), void* opaque) {
    static std::once_flag registered;
    std::call_once(registered, [] { avdevice_register_all(); });

    CaptureOpenResult result;
    if (const std::optional<QString> problem = captureInputProblem(input)) {
        result.error = AppError{QStringLiteral("FFmpeg"), AVERROR(EINVAL), *problem};
        return result;
    }
    const QByteArray formatName = input.format.toLatin1();
    const AVInputFormat* format = av_find_input_format(formatName.constData());
    if (!format) {
        result.error = AppError{QStringLiteral("FFmpeg"), AVERROR_DEMUXER_NOT_FOUND,
                                QStringLiteral("This FFmpeg has no \"%1\" input").arg(input.format)};
        return result;
    }
    AVFormatContext* context = avformat_alloc_context();
    if (!context) {
        result.error = ffmpegError(AVERROR(ENOMEM), QStringLiteral("Opening the capture input"));
        return result;
    }
    if (interrupt) {
        context->interrupt_callback.callback = interrupt;
        context->interrupt_callback.opaque = opaque;
    }
    AVDictionary* options = nullptr;
    for (const auto& [key, value] : input.options)
        av_dict_set(&options, key.toUtf8().constData(), value.toUtf8().constData(), 0);
    const QByteArray url = input.url.toUtf8();
    int status = avformat_open_input(&context, url.constData(), format, &options);
    av_dict_free(&options);
    // Devices describe their streams when opened; probing would read (and hold back) frames
    // for seconds at low frame rates, so it runs only when a stream is still undescribed.
    if (status >= 0) {
        bool described = context->nb_streams > 0;
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            const AVCodecParameters* p = context->streams[i]->codecpar;
            described =
                described && p->codec_id != AV_CODEC_ID_NONE &&
                (p->codec_type == AVMEDIA_TYPE_VIDEO ? p->width > 0 && p->height > 0
                                                     : p->sample_rate > 0 && p->ch_layout.nb_channels > 0);
        }
        if (!described)
            status = avformat_find_stream_info(context, nullptr);
    }
    if (status < 0) {
        avformat_close_input(&context);
        result.error =
            ffmpegError(status, QStringLiteral("Cannot open %1 \"%2\"").arg(input.format, input.url));
        return result;
    }
    result.context = context;
    return result;
}

} // namespace tavrello
