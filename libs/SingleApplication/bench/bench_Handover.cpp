// Second-start handover latency: from starting a second process of the program to instanceStarted in
// the running first one. This program is the first instance and starts copies of itself as the second.
// For scale it also measures, in the same run, a process that only builds its Qt application object and
// exits: the part of the latency that process start-up costs anyway.
//
// Arguments: [runs] (default 50).

#include <SingleApplication/SingleApplication.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr double TargetMs = 50.0;
constexpr int WarmUpRuns = 3;
constexpr int WaitLimitMs = 5000;

struct Summary
{
    double median, p90, min, max;
};

Summary summarize(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values[static_cast<size_t>(0.9 * static_cast<double>(n - 1))], values.front(), values.back()};
}

void print(const char* what, const Summary& s, size_t runs)
{
    std::printf("%-40s median %7.2f ms  p90 %7.2f ms  min %7.2f ms  max %7.2f ms  (%zu runs)\n", what, s.median,
                s.p90, s.min, s.max, runs);
}

double msSince(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Milliseconds from starting a second instance to instanceStarted here; -1 when it never came.
double timeHandover(SingleApplication& app)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop;
    QElapsedTimer timer;
    double result = -1;
    const auto connection = QObject::connect(&app, &SingleApplication::instanceStarted, &loop, [&] {
        result = msSince(timer);
        loop.quit();
    });
    QTimer::singleShot(WaitLimitMs, &loop, &QEventLoop::quit);

    timer.start();
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--second-start")});
    loop.exec();

    QObject::disconnect(connection);
    if (!process.waitForFinished(WaitLimitMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return -1;
    return result;
}

// Milliseconds from starting a process that only creates its application object until it has ended.
double timeBareStart()
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare-start")});
    if (!process.waitForFinished(WaitLimitMs) || process.exitCode() != 0)
        return -1;
    return msSince(timer);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "--bare-start") {
        SingleApplicationBase app(argc, argv);
        return 0;
    }
    const bool secondStart = mode == "--second-start";

    // A private rendezvous folder, so that no running copy of the program takes part. The second
    // starts inherit it.
    std::unique_ptr<QTemporaryDir> rendezvous;
    if (!secondStart) {
        rendezvous = std::make_unique<QTemporaryDir>();
        qputenv("TMPDIR", QFile::encodeName(rendezvous->path()));
    }

    QCoreApplication::setOrganizationName(QStringLiteral("Corvo Software"));
    QCoreApplication::setApplicationName(QStringLiteral("CorvoVPN"));
    QCoreApplication::setApplicationVersion(QStringLiteral("4.0.0.0"));
    SingleApplication app(argc, argv, false,
                          SingleApplication::SystemScope | SingleApplication::IgnoreAppVersion
                              | SingleApplication::IgnoreAppPath,
                          1000, QString());
    if (secondStart) {
        std::fprintf(stderr, "A second start became primary.\n");
        return 2;
    }

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    std::vector<double> handover;
    std::vector<double> bare;
    int failures = 0;
    for (int i = 0; i < WarmUpRuns + runs; ++i) {
        const double h = timeHandover(app);
        const double b = timeBareStart();
        if (h < 0 || b < 0) {
            ++failures;
            continue;
        }
        if (i >= WarmUpRuns) {
            handover.push_back(h);
            bare.push_back(b);
        }
    }
    if (handover.empty()) {
        std::printf("No handover completed.\n");
        return 1;
    }

    const Summary h = summarize(handover);
    print("second start to instanceStarted:", h, handover.size());
    const Summary b = summarize(bare);
    print("bare process start and exit (baseline):", b, bare.size());
    std::printf("median handover minus median bare start: %.2f ms\n", h.median - b.median);
    std::printf("failed runs: %d\n", failures);
    std::printf("target: median under %.0f ms: %s\n", TargetMs, h.median < TargetMs ? "met" : "NOT met");
    return failures == 0 ? 0 : 1;
}
