#pragma once
// One command for many trackers behind one relay: N at a time, each tracker in a velmora-cli process of
// its own (its own relay connection; the links pause in the calling thread after a write, so trackers in
// one process would wait for each other), a CSV report row per tracker (tracker, result, exit code, changed fields,
// message). The report is appended to as each tracker ends, so an interrupted batch loses nothing; at the end it is
// rewritten with one row per tracker in the order of the id file. A tracker whose row says "ok" is skipped when the
// batch runs again with the same report.

#include "tools/cli/cliconfig.h"

#include <QHash>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVector>

namespace cli
{

struct ReportRow {
    QString tracker;
    QString result;
    int exitCode = 0;
    QString changed;
    QString message;
};

// "tracker,result,exit code,changed fields,message"
QString reportHeader();
QString reportLine(const ReportRow& row);
// Splits one CSV line (quoted cells may hold separators and doubled quotes).
QStringList splitCsvLine(const QString& line);
// The rows of a report file; a tracker named twice counts with its last row.
QHash<QString, ReportRow> readReport(const QString& path);
// Tracker numbers, one per line (the first word counts; blank lines and "#" lines are skipped), each once.
bool readTrackerIds(const QString& path, QStringList* ids, QString* error);

struct BatchSummary {
    int trackers = 0;
    int skipped = 0; // done in an earlier run
    int ok = 0;
    int failed = 0;
    int exitCode = Done; // Done, or the first failing tracker's code in id order
};

// Runs the batch (a local event loop); progress and one line per tracker on err. Each tracker's process
// is the velmora-cli program beside this one, its passwords handed on by the environment.
BatchSummary runBatch(const Config& config, const QProcessEnvironment& environment, QTextStream& err,
                      bool errIsTerminal, QString* usageError);

// A tracker's report row from its process's exit code and JSON output.
ReportRow rowFromProcess(const QString& tracker, int exitCode, const QByteArray& output, const QString& errorText);

} // namespace cli
