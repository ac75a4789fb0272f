#pragma once
// One command for one tracker, start to end: connect the session without reading everything, queue what
// the command needs step by step (each step waits for the run before it to end), and finish with an exit
// code, the output (JSON and plain text), the fields it changed and a message. Refusals are never
// ignored: the first refused command ends the job. A tracker that answers nothing for the answer
// time-out ends it as a link failure (the relay link itself waits for ever).
//
// Threads: the thread that owns the job (the session's thread); everything is driven by its events.

#include "engine/session.h"
#include "tools/cli/cliconfig.h"
#include "tools/cli/clifields.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace cli
{

struct JobResult {
    int exitCode = Done;
    QString message;     // why it did not end with 0 (empty when it did)
    QStringList changed; // "TINT.1: 30 -> 60", fields whose value this job wrote
    QJsonObject json;    // the command's output
    QStringList lines;   // the same output as plain text
};

class TrackerJob : public QObject
{
    Q_OBJECT
public:
    explicit TrackerJob(const Config& config, QObject* parent = nullptr);
    ~TrackerJob() override;

    // Reads the profile and checks the command and its arguments without reaching the tracker; false
    // (and finished with Usage) when they do not fit.
    bool prepare();
    void start();
    bool isFinished() const { return done; }
    const JobResult& result() const { return outcome; }
    ParameterSession& session() { return parameterSession; }
    const Config& config() const { return cfg; }

signals:
    void progress(int total, int done);
    void logLine(const QString& text); // the session's log and the commands sent, passwords masked
    void finished();

private:
    // A step queues session work and returns true (the next step follows the end of its run), or does
    // its work at once and returns false.
    using Step = std::function<bool()>;
    void addStep(Step step) { steps.append(std::move(step)); }
    void next();
    void fail(int exitCode, const QString& message);
    void finish();
    void onRunEnded(const RunOutcome& outcome);
    void onStateChanged(SessionState state);

    bool planCommand();
    void addCommitChanges(std::shared_ptr<const QStringList> changes);
    bool readFieldsOf(const QStringList& keys);
    // Reads back the fields written (filled in by the writing step) and compares.
    void addVerifySteps(std::shared_ptr<const QHash<QString, QString>> written);
    QJsonObject fieldJson(const Field& field);
    void outputFields(const QVector<Field>& fields, const QString& title);
    bool needFile(const QString& path);
    bool flash(const QString& path);
    bool backup(const QString& dir);
    bool diff(const QString& path);

    Config cfg;
    ParameterSession parameterSession;
    QVector<Field> fields;
    QVector<Step> steps;
    QTimer answerTimer;
    JobResult outcome;
    bool prepared = false;
    bool started = false;
    bool connected = false;
    bool waitingRun = false;
    bool done = false;
    QString refusal;           // the refused command and its answer
    bool verifiedLine = false; // the session's read-back after a run found every field as written
    // sensors
    bool collectingSensors = false;
    int sensorReports = 0;
    QJsonArray sensorJson;
    QStringList sensorCsv;
};

} // namespace cli
