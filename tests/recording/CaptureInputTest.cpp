// Which inputs a recording may open: the settings may name FFmpeg's generated test sources
// (with options that read nothing, paced like a device) or a device, and nothing that reads a
// file, however the graph spells it.
#include "recording/CaptureInput.h"
#include "recording/CapturePermissions.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace tavrello;

namespace {

constexpr SourceMedia pictures = SourceMedia::pictures;
constexpr SourceMedia sound = SourceMedia::sound;

struct GraphCase {
    const char* graph;
    bool allowed;
    SourceMedia media = pictures; // what it stands in for: a camera, or a microphone
};

void PrintTo(const GraphCase& k, std::ostream* out) {
    *out << QByteArray(k.graph).replace('\n', "\\n").constData()
         << (k.media == sound ? " as sound" : " as pictures");
}

class GeneratedSources : public testing::TestWithParam<GraphCase> {};

TEST_P(GeneratedSources, OnlyTestSourcesWithOptionsThatReadNothingPass) {
    const GraphCase& k = GetParam();
    const std::optional<QString> problem = generatedSourceProblem(QString::fromUtf8(k.graph), k.media);
    EXPECT_EQ(!problem, k.allowed) << (problem ? problem->toStdString() : std::string("allowed"));
}

INSTANTIATE_TEST_SUITE_P(
    CaptureInput, GeneratedSources,
    testing::Values(
        // What the settings and the recording tests use.
        GraphCase{"testsrc2=size=640x480:rate=30", true},
        GraphCase{"testsrc2=size=320x240:rate=30,realtime,settb=AVTB,setpts=RTCTIME-RTCSTART", true},
        GraphCase{"sine=frequency=440:sample_rate=48000,arealtime", true, sound},
        GraphCase{"color=c=black:s=320x240:r=30000/1001", true}, GraphCase{"color=red:320x240", true},
        GraphCase{"smptebars", true}, GraphCase{"anoisesrc=color=pink:a=0.5", true, sound},
        GraphCase{"anullsrc,asettb=AVTB,asetpts=N/SR/TB", true, sound},
        GraphCase{"testsrc2@camera=s=320x240", true},
        // Sources that read files, spelled plainly or escaped, quoted or with an instance name.
        GraphCase{"movie=/etc/passwd", false}, GraphCase{"amovie=/tmp/a.wav", false},
        GraphCase{"mo\\vie=filename=/tmp/a.mp4", false}, GraphCase{"'movie'=/tmp/a.mp4", false},
        GraphCase{"\"movie\"=/tmp/a.mp4", false}, GraphCase{"movie@x=/tmp/a.mp4", false},
        GraphCase{"life=filename=/etc/passwd", false}, GraphCase{"cellauto=f=/etc/passwd", false},
        // A file drawn by a filter after the source, or a second chain, or a label.
        GraphCase{"testsrc2,drawtext=textfile=/etc/passwd", false},
        GraphCase{"testsrc2=s=320x240[a];movie=/tmp/a.mp4[b]", false},
        GraphCase{"testsrc2,scale=64:64", false},
        // Options the source does not have, values past its options or after a named one.
        GraphCase{"testsrc2=size=320x240:filename=/etc/passwd", false},
        GraphCase{"nullsrc=320x240:30:5:1:9", false}, GraphCase{"sine=f=440:880", false},
        // Spaces, empty filters, nothing at all.
        GraphCase{"testsrc2 ,realtime", false}, GraphCase{"testsrc2,,realtime", false}, GraphCase{"", false},
        GraphCase{"realtime", false},
        // A line break, at the end too (where a regular expression's "$" still matches).
        GraphCase{"testsrc2=size=640x480:rate=30\n", false}, GraphCase{"sine\n", false, sound},
        GraphCase{"testsrc2\n,realtime", false}, GraphCase{"\ntestsrc2", false},
        // A sound source as the camera, a picture source as the microphone, or the other
        // kind's pacing after the source.
        GraphCase{"sine=frequency=440", false}, GraphCase{"anoisesrc", false}, GraphCase{"anullsrc", false},
        GraphCase{"testsrc2=size=640x480:rate=30", false, sound}, GraphCase{"color=red", false, sound},
        GraphCase{"testsrc2,arealtime", false}, GraphCase{"sine,realtime", false, sound},
        GraphCase{"sine,setpts=PTS", false, sound}));

TEST(CaptureInput, ARefusedGraphInTheSettingsIsNeverOpened) {
    // FFmpeg would read this file through the escaped name; the settings' check refuses it
    // before any input is made of it, for the camera and the microphone alike.
    QTemporaryDir folder;
    const QString text = folder.filePath("secret.txt");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("secret\n");
    file.close();
    SystemCapturePermissions permissions;
    for (const QString& graph :
         {QStringLiteral("mo\\vie=filename=") + text, QStringLiteral("testsrc2,drawtext=textfile=") + text}) {
        SCOPED_TRACE(graph.toStdString());
        QSettings settings;
        settings.setValue("cameraInputFormat", "lavfi");
        settings.setValue("cameraInput", graph);
        settings.setValue("microphoneInputFormat", "lavfi");
        settings.setValue("microphoneInput", graph);
        const std::optional<CaptureInput> camera = permissions.cameraInput();
        EXPECT_TRUE(!camera || !camera->url.contains(text));
        const std::optional<CaptureInput> microphone = permissions.microphoneInput();
        EXPECT_TRUE(!microphone || !microphone->url.contains(text));
        // The camera's problem names the refusal rather than a missing permission.
        const std::optional<AppError> problem = permissions.cameraProblem();
        ASSERT_TRUE(problem);
        EXPECT_TRUE(problem->message.contains("is not a generated test source"))
            << problem->message.toStdString();
        for (const char* key :
             {"cameraInputFormat", "cameraInput", "microphoneInputFormat", "microphoneInput"})
            settings.remove(key);
    }
    // A graph of the wrong kind, or with a line break after it, is refused when the settings
    // are read: the camera names the refusal, the microphone stays PulseAudio's default source.
    const struct {
        const char* camera;
        const char* microphone;
        const char* why;
    } wrong[] = {
        {"sine=frequency=440", "testsrc2=size=64x48:rate=10", "makes sound, not a camera's pictures"},
        {"testsrc2=size=64x48:rate=10\n", "sine=frequency=440\n", "only letters, digits"}};
    for (const auto& w : wrong) {
        SCOPED_TRACE(w.camera);
        QSettings settings;
        settings.setValue("cameraInputFormat", "lavfi");
        settings.setValue("cameraInput", w.camera);
        settings.setValue("microphoneInputFormat", "lavfi");
        settings.setValue("microphoneInput", w.microphone);
        const std::optional<CaptureInput> camera = permissions.cameraInput(); // a device, if any
        EXPECT_TRUE(!camera || camera->format != "lavfi") << camera->url.toStdString();
        const std::optional<AppError> problem = permissions.cameraProblem();
        ASSERT_TRUE(problem);
        EXPECT_TRUE(problem->message.contains(w.why)) << problem->message.toStdString();
        EXPECT_EQ(permissions.microphoneInput(), CaptureInput::pulseSource(QStringLiteral("default")));
        for (const char* key :
             {"cameraInputFormat", "cameraInput", "microphoneInputFormat", "microphoneInput"})
            settings.remove(key);
    }

    // An allowed graph in the settings is the camera.
    QSettings settings;
    settings.setValue("cameraInputFormat", "lavfi");
    settings.setValue("cameraInput", "testsrc2=size=64x48:rate=10");
    const std::optional<CaptureInput> camera = permissions.cameraInput();
    ASSERT_TRUE(camera);
    EXPECT_TRUE(camera->url.startsWith("testsrc2=size=64x48:rate=10"));
    EXPECT_FALSE(permissions.cameraProblem());
    settings.remove("cameraInputFormat");
    settings.remove("cameraInput");

    // The lavfi input's own options could read the graph from a file.
    EXPECT_TRUE(captureInputProblem(CaptureInput{
        QStringLiteral("lavfi"), QStringLiteral("testsrc2"), {{QStringLiteral("graph_file"), text}}}));
    // A camera is a device, never a file.
    EXPECT_TRUE(captureInputProblem(CaptureInput::v4l2Camera(text)));
    EXPECT_FALSE(captureInputProblem(CaptureInput::v4l2Camera(QStringLiteral("/dev/null"))));
    EXPECT_TRUE(captureInputProblem(CaptureInput{QStringLiteral("image2"), text, {}}));

    // An allowed source opens.
    CaptureOpenResult source =
        openCaptureInput(CaptureInput::lavfi(QStringLiteral("testsrc2=size=64x48:rate=10"), false));
    ASSERT_FALSE(source.error) << source.error->message.toStdString();
    ASSERT_NE(source.context, nullptr);
    EXPECT_EQ(source.context->nb_streams, 1u);
    avformat_close_input(&source.context);
}

} // namespace
