/*
 * Runs one velmora-cli invocation. It parses the arguments and either prints the help, hands the
 * "batch" command to runBatch, or drives a single TrackerJob inside a local event loop. During
 * that loop, progress and, with verbose, log lines go to the error stream. The job's result is
 * printed on the output stream as indented JSON or as plain lines. A result other than Done also
 * puts its name and message on the error stream, and the return value is the exit code.
 */
#include "tools/cli/cli.h"

#include "tools/cli/clibatch.h"
#include "tools/cli/cliconfig.h"
#include "tools/cli/cliprogress.h"
#include "tools/cli/trackerjob.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>

namespace cli
{

namespace
{

// A usage error from runBatch wins: only the message goes to err and nothing is printed on out.
// Otherwise the summary is printed, with skipped trackers shown as "done before", and the batch's
// own exit code is returned.
int runBatchCommand(const Config& config, Streams streams, const QProcessEnvironment& environment)
{
    QString usageError;
    const BatchSummary summary = runBatch(config, environment, streams.err, streams.errIsTerminal, &usageError);
    if (!usageError.isEmpty()) {
        streams.err << "velmora-cli: " << usageError << '\n';
        streams.err.flush();
        return Usage;
    }
    if (config.json) {
        QJsonObject o;
        o.insert(QStringLiteral("trackers"), summary.trackers);
        o.insert(QStringLiteral("ok"), summary.ok);
        o.insert(QStringLiteral("failed"), summary.failed);
        o.insert(QStringLiteral("skipped"), summary.skipped);
        o.insert(QStringLiteral("report"), config.reportFile);
        o.insert(QStringLiteral("exit code"), summary.exitCode);
        streams.out << QJsonDocument(o).toJson(QJsonDocument::Indented);
    } else {
        streams.out << QStringLiteral("%1 trackers: %2 ok, %3 failed, %4 done before; report %5\n")
                           .arg(summary.trackers)
                           .arg(summary.ok)
                           .arg(summary.failed)
                           .arg(summary.skipped)
                           .arg(config.reportFile);
    }
    streams.out.flush();
    return summary.exitCode;
}

} // namespace

int run(const QStringList& arguments, Streams streams, const QProcessEnvironment& environment)
{
    const ParseResult parsed = parseCommandLine(arguments, environment);
    // A parse failure prints the error with a pointer to --help and returns Usage without starting
    // anything.
    if (!parsed.ok) {
        streams.err << "velmora-cli: " << parsed.error << "\nTry velmora-cli --help\n";
        streams.err.flush();
        return Usage;
    }
    const Config& config = parsed.config;
    if (config.help) {
        streams.out << helpText();
        streams.out.flush();
        return Done;
    }
    if (config.command == QLatin1String("batch"))
        return runBatchCommand(config, streams, environment);

    TrackerJob job(config);
    ProgressPrinter progress(streams.err, streams.errIsTerminal);
    // The job is the context object, so the connection goes away with the job. The lambda captures
    // progress by reference, which is fine because progress is destroyed before the job.
    QObject::connect(&job, &TrackerJob::progress, &job,
                     [&progress](int total, int done) { progress.update(total, done); });
    if (config.verbose) {
        QObject::connect(&job, &TrackerJob::logLine, &job, [&](const QString& line) {
            // Ends the progress display before each log line so that the line is not written into
            // a bar.
            progress.end();
            streams.err << line << '\n';
            streams.err.flush();
        });
    }
    QEventLoop loop;
    QObject::connect(&job, &TrackerJob::finished, &loop, &QEventLoop::quit);
    job.start();
    // If start already finished the job, exec is skipped, because the loop would otherwise wait
    // for a signal already sent. Posted events are delivered before the result is read.
    if (!job.isFinished())
        loop.exec();
    else
        QCoreApplication::sendPostedEvents(); // the finished notice is queued
    // Closes the progress display so the result output starts on a clean line.
    progress.end();

    const JobResult& result = job.result();
    if (config.json) {
        streams.out << QJsonDocument(result.json).toJson(QJsonDocument::Indented);
    } else {
        for (const QString& line : result.lines)
            streams.out << line << '\n';
    }
    streams.out.flush();
    // Output is already flushed, so a failure line on err follows the results.
    if (result.exitCode != Done) {
        streams.err << "velmora-cli: " << resultName(result.exitCode) << ": " << result.message << '\n';
        streams.err.flush();
    }
    return result.exitCode;
}

} // namespace cli
