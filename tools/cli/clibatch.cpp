/*
 * Runs one tracker command across many trackers. It reads the ids, checks the command once with a
 * probe job, and then starts a child velmora-cli per pending tracker, at most config.jobs at a
 * time, passing passwords through the environment. As each child ends, its JSON output becomes a
 * CSV row that is appended and flushed to the report at once. Trackers already marked Done in an
 * existing report are skipped. At the end the report is rewritten in id order and read back, and
 * that file decides the ok and failed counts and the batch exit code.
 */
#include "tools/cli/clibatch.h"

#include "engine/commandtext.h"
#include "tools/cli/cliprogress.h"
#include "tools/cli/trackerjob.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>

#include <functional>

#include <memory>

namespace cli
{

namespace
{

// Quotes a cell only when it holds a comma, a quote, CR or LF, and doubles inner quotes: a"b,c
// becomes "a""b,c". splitCsvLine undoes this.
QString csvCell(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Report cells are single lines.
QString oneLine(const QString& text)
{
    // Replacing CR first turns "a\r\nb" into "a ; b". Since no cell keeps a line break, readReport
    // can split the file on '\n'.
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QStringLiteral("; "));
    return line;
}

} // namespace

QString reportHeader()
{
    return QStringLiteral("tracker,result,exit code,changed fields,message");
}

QString reportLine(const ReportRow& row)
{
    // The exit code is written as a bare number because readReport parses it with toInt.
    return QStringList{csvCell(row.tracker), csvCell(row.result), QString::number(row.exitCode),
                       csvCell(oneLine(row.changed)), csvCell(oneLine(row.message))}
        .join(QLatin1Char(','));
}

// Reads one line written by reportLine. A quote toggles quoted mode, "" inside quotes yields one
// quote, and only unquoted commas split cells. For example, x,"a""b,c",1 gives x | a"b,c | 1. The
// last cell is always appended, so an empty line gives one empty cell.
QStringList splitCsvLine(const QString& line)
{
    QStringList cells;
    QString cell;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar ch = line.at(i);
        if (quoted) {
            if (ch == QLatin1Char('"') && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
                cell += ch;
                ++i;
            } else if (ch == QLatin1Char('"')) {
                quoted = false;
            } else {
                cell += ch;
            }
        } else if (ch == QLatin1Char('"')) {
            quoted = true;
        } else if (ch == QLatin1Char(',')) {
            cells.append(cell);
            cell.clear();
        } else {
            cell += ch;
        }
    }
    cells.append(cell);
    return cells;
}

// A missing or unreadable report yields no rows, so a first run skips nothing. Trimming also drops
// the CR of CRLF lines. Rows with fewer than five cells, no tracker, or a non-numeric code are
// ignored. A later row for the same tracker replaces an earlier one, which lets appended results
// override older ones.
QHash<QString, ReportRow> readReport(const QString& path)
{
    QHash<QString, ReportRow> rows;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return rows;
    const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line == reportHeader())
            continue;
        const QStringList cells = splitCsvLine(line);
        if (cells.size() < 5 || cells.at(0).isEmpty())
            continue;
        bool ok = false;
        const int code = cells.at(2).toInt(&ok);
        if (!ok)
            continue;
        rows.insert(cells.at(0), {cells.at(0), cells.at(1), code, cells.at(3), cells.at(4)});
    }
    return rows;
}

// Takes the first token of each line, split on whitespace, commas or semicolons, so "17 north
// yard" gives "17". Blank and '#' lines are skipped and repeated ids are kept once, first position
// first. One bad id fails the whole file, and so does a file with no ids.
bool readTrackerIds(const QString& path, QStringList* ids, QString* error)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, in.errorString());
        return false;
    }
    static const QRegularExpression blanks(QStringLiteral("[\\s,;]+"));
    const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString id = line.split(blanks).first();
        // The id goes into every relay frame between ":" separators.
        if (id.contains(QLatin1Char(':')) || !commandtext::isSafeField(id)) {
            *error = QStringLiteral("%1: not a tracker number: %2").arg(path, id);
            return false;
        }
        if (!ids->contains(id))
            ids->append(id);
    }
    if (ids->isEmpty()) {
        *error = QStringLiteral("%1 names no tracker").arg(path);
        return false;
    }
    return true;
}

ReportRow rowFromProcess(const QString& tracker, int exitCode, const QByteArray& output, const QString& errorText)
{
    // When stdout is not a JSON object, the message comes from the error text passed in, or "no
    // output" if there is none.
    ReportRow row{tracker, resultName(exitCode), exitCode, QString(), QString()};
    const QJsonObject o = QJsonDocument::fromJson(output).object();
    if (o.isEmpty()) {
        row.message = errorText.trimmed().isEmpty() ? QStringLiteral("no output") : errorText.trimmed();
        // A child that exits with Done but prints no JSON is recorded as LinkFailure.
        if (exitCode == Done) { // done without saying so is no success
            row.exitCode = LinkFailure;
            row.result = resultName(LinkFailure);
        }
        return row;
    }
    QStringList changed;
    for (const QJsonValue& v : o.value(QStringLiteral("changed")).toArray())
        changed.append(v.toString());
    // The "changed" array is joined with "; ", the same separator oneLine uses for line breaks.
    row.changed = changed.join(QStringLiteral("; "));
    row.message = o.value(QStringLiteral("message")).toString();
    return row;
}

BatchSummary runBatch(const Config& config, const QProcessEnvironment& environment, QTextStream& err,
                      bool errIsTerminal, QString* usageError)
{
    BatchSummary summary;
    QStringList ids;
    if (!readTrackerIds(config.idsFile, &ids, usageError)) {
        summary.exitCode = Usage;
        return summary;
    }
    // The command is checked once, before any tracker is reached.
    {
        // The probe uses the first id only to check the command. The braces destroy it before any
        // child starts.
        TrackerJob probe(trackerConfig(config, ids.first()));
        if (!probe.prepare()) {
            *usageError = probe.result().message;
            summary.exitCode = Usage;
            return summary;
        }
    }
    // Each child is this same program, looked up next to the running executable.
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/velmora-cli");
    if (!QFileInfo(program).isExecutable()) {
        *usageError = QStringLiteral("%1 not found").arg(program);
        summary.exitCode = Usage;
        return summary;
    }
    // Each child gets these arguments plus its own --tracker-id and --json, and receives the
    // session and socket passwords through the variables below.
    const QStringList childArguments = trackerArguments(config.rawArguments);
    QProcessEnvironment childEnvironment = environment;
    childEnvironment.insert(QStringLiteral("VELMORA_PASSWORD"), config.session.devicePassword);
    childEnvironment.insert(QStringLiteral("VELMORA_MASTER_PASSWORD"), config.session.masterPassword);
    childEnvironment.insert(QStringLiteral("VELMORA_SOCKET_PASSWORD"), config.linkSettings.socketPassword);

    QHash<QString, ReportRow> rows = readReport(config.reportFile);
    QStringList pending;
    for (const QString& id : qAsConst(ids)) {
        // A tracker counts as skipped only if its last recorded row is Done; failed ones run
        // again.
        if (rows.contains(id) && rows.value(id).exitCode == Done)
            ++summary.skipped;
        else
            pending.append(id);
    }
    summary.trackers = ids.size();

    // Rows go to the report as trackers end, so an interrupted batch loses nothing.
    QFile report(config.reportFile);
    // Checked before opening, because opening in Append mode creates the file. The header is
    // written only to a new or empty report.
    const bool fresh = !QFileInfo(config.reportFile).exists() || QFileInfo(config.reportFile).size() == 0;
    if (!report.open(QIODevice::WriteOnly | QIODevice::Append)) {
        *usageError = QStringLiteral("cannot write %1: %2").arg(config.reportFile, report.errorString());
        summary.exitCode = Usage;
        return summary;
    }
    if (fresh)
        report.write((reportHeader() + QLatin1Char('\n')).toUtf8());
    report.flush();

    ProgressPrinter progress(err, errIsTerminal);
    QEventLoop loop;
    int running = 0;
    int finishedCount = 0;
    const int toRun = pending.size();
    // Declared first so that record can call startNext, which is assigned after record exists.
    std::function<void()> startNext;
    // Called once per ended child. It stores and appends the row, prints "[done/total] id result",
    // frees a slot and fills it. When nothing runs and nothing is pending, it quits the loop.
    const auto record = [&](const ReportRow& row) {
        rows.insert(row.tracker, row);
        report.write((reportLine(row) + QLatin1Char('\n')).toUtf8());
        report.flush();
        ++finishedCount;
        progress.end();
        err << '[' << finishedCount << '/' << toRun << "] " << row.tracker << ' ' << row.result;
        if (!row.message.isEmpty())
            err << ": " << row.message;
        err << '\n';
        err.flush();
        progress.update(toRun, finishedCount);
        --running;
        startNext();
        if (running == 0 && pending.isEmpty())
            loop.quit();
    };
    startNext = [&] {
        while (running < config.jobs && !pending.isEmpty()) {
            const QString id = pending.takeFirst();
            // The loop owns each process, and deleteLater removes it once its handler is done.
            auto* process = new QProcess(&loop);
            process->setProcessEnvironment(childEnvironment);
            ++running;
            QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                             [&, process, id](int exitCode, QProcess::ExitStatus status) {
                                 const QByteArray output = process->readAllStandardOutput();
                                 const QString errorText = QString::fromUtf8(process->readAllStandardError());
                                 process->deleteLater();
                                 const QStringList lines = errorText.trimmed().split(QLatin1Char('\n'));
                                 // A crash counts as LinkFailure whatever exit code is reported.
                                 // Only the last line of stderr becomes the message.
                                 record(rowFromProcess(id, status == QProcess::NormalExit ? exitCode : LinkFailure,
                                                       output, lines.last()));
                             });
            QObject::connect(process, &QProcess::errorOccurred, &loop, [&, process, id](QProcess::ProcessError e) {
                // A process that never starts sends no finished signal, so it is recorded here.
                // For other errors, finished follows and does the recording.
                if (e != QProcess::FailedToStart)
                    return; // the others end in finished
                process->deleteLater();
                record({id, resultName(LinkFailure), LinkFailure, QString(), process->errorString()});
            });
            process->start(program, childArguments + QStringList{"--tracker-id", id, "--json"});
        }
    };
    if (toRun > 0) {
        // Starting from a zero-time timer makes the first children, and any quit from record,
        // happen inside exec, so a quit is never lost before the loop runs.
        QTimer::singleShot(0, &loop, startNext);
        loop.exec();
    }
    progress.end();
    report.close();

    // One row per tracker, in id order, trackers of earlier runs outside the id file last.
    QStringList lines{reportHeader()};
    for (const QString& id : qAsConst(ids)) {
        if (rows.contains(id))
            lines.append(reportLine(rows.take(id)));
    }
    for (const ReportRow& row : qAsConst(rows))
        lines.append(reportLine(row));
    QSaveFile compact(config.reportFile);
    const QByteArray bytes = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    // The report is replaced only if every byte was written. Otherwise the appended report stays
    // as it was.
    if (compact.open(QIODevice::WriteOnly) && compact.write(bytes) == bytes.size())
        compact.commit();

    // Counts come from the report as read back, so each tracker in the id file is judged by its
    // final row.
    const QHash<QString, ReportRow> final = readReport(config.reportFile);
    for (const QString& id : qAsConst(ids)) {
        const int code = final.value(id).exitCode;
        if (code == Done) {
            ++summary.ok;
        } else {
            ++summary.failed;
            // The first failing tracker in id order sets the batch's exit code.
            if (summary.exitCode == Done)
                summary.exitCode = code;
        }
    }
    // Skipped trackers have Done rows and were counted as ok above. Subtracting them means, for
    // example, that 5 ids with 2 skipped, 2 newly done and 1 failed give ok 2, failed 1, skipped
    // 2.
    summary.ok -= summary.skipped;
    return summary;
}

} // namespace cli
