/*
 * Runs one command-line command against a tracker as a queue of steps driven by the session's
 * signals. prepare loads the profile, and planCommand checks the arguments and fills the step
 * list, or fails with Usage. start connects the tracker, and the first Connected state schedules
 * next. next runs steps in order: a step that returns true has queued a command run and pauses the
 * queue until onRunEnded resumes it. fail and finish record the outcome at most once, guarded by
 * done, then disconnect and emit finished from the event loop. answerTimer, restarted on
 * connecting, on each sent command and on each sensor report, ends a silent run with LinkFailure.
 */
#include "tools/cli/trackerjob.h"

#include "engine/paramcompare.h"
#include "engine/paramfile.h"
#include "engine/profilefields.h"
#include "link/commandmask.h"
#include "link/tchidexchanger.h"
#include "profile/trackerconfig.h"
#include "tools/cli/cliflash.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace cli
{

namespace
{

// Gives the word written as a field's "origin" in the JSON output. A value outside the listed
// cases yields an empty string.
QString originName(ParameterValues::Origin origin)
{
    switch (origin) {
    case ParameterValues::Origin::Default:
        return QStringLiteral("default");
    case ParameterValues::Origin::Read:
        return QStringLiteral("read");
    case ParameterValues::Origin::Edited:
        return QStringLiteral("edited");
    case ParameterValues::Origin::Loaded:
        return QStringLiteral("loaded");
    case ParameterValues::Origin::Written:
        return QStringLiteral("written");
    case ParameterValues::Origin::Stored:
        return QStringLiteral("stored");
    }
    return QString();
}

// A CSV cell: quoted when it holds a separator, a quote or a line break.
QString csvCell(const QString& text)
{
    // Text without a comma, a double quote or a newline is returned as is. Otherwise quotes are
    // doubled and the whole cell is wrapped, so a,b becomes "a,b" and say "hi" becomes "say
    // ""hi""".
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The command names of these keys ("+TINT,p1" -> "+TINT"), each once, in order.
QStringList commandsOf(const QStringList& keys)
{
    QStringList names;
    for (const QString& key : keys) {
        // Keys whose spec has no command name are skipped, and repeats are dropped. So "+TINT,p1",
        // "+TINT,p2", "+TX" give "+TINT", "+TX", in first-seen order.
        const QString name = commandtext::parseFieldSpec(key).command;
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return names;
}

} // namespace

TrackerJob::TrackerJob(const Config& config, QObject* parent) : QObject(parent), cfg(config)
{
    // The session's settings start as the configured ones; only verification and the backup folder
    // are overridden from the command line.
    SessionSettings settings = cfg.session;
    // The session reads back what a save, an import or a comparison's write wrote when asked to;
    // backups before such a change go where --backup-dir says (none without it).
    settings.verifyStore = cfg.verify;
    settings.backupFolder = cfg.backupDir;
    parameterSession.setSettings(settings);
    // One single-shot timer covers every wait, so whichever wait is current when it fires decides
    // the message.
    answerTimer.setSingleShot(true);
    answerTimer.setInterval(cfg.answerTimeoutMs);
    connect(&answerTimer, &QTimer::timeout, this, [this] {
        // The command under way is masked before it goes into the failure message.
        const QString underWay = maskCommandPassword(parameterSession.runner().underWay());
        if (collectingSensors)
            fail(LinkFailure, QStringLiteral("no sensor report within %1 ms").arg(cfg.answerTimeoutMs));
        else if (!connected)
            fail(LinkFailure, QStringLiteral("no connection within %1 ms").arg(cfg.answerTimeoutMs));
        else
            fail(LinkFailure, QStringLiteral("no answer to %1 within %2 ms").arg(underWay).arg(cfg.answerTimeoutMs));
    });
    CommandRunner& runner = parameterSession.runner();
    connect(&runner, &CommandRunner::commandSent, this, [this](const QString& masked) {
        // While sensor reports are awaited, the timer measures the gap between reports, so
        // commands sent in that time must not restart it.
        if (!collectingSensors)
            answerTimer.start();
        emit logLine(QStringLiteral("Send: ") + masked);
    });
    connect(&parameterSession, &ParameterSession::logLine, this, &TrackerJob::logLine);
    // Only progress the session marks visible reaches the job's progress signal.
    connect(&parameterSession, &ParameterSession::progress, this, [this](int total, int doneCount, bool visible) {
        if (visible)
            emit progress(total, doneCount);
    });
    connect(&parameterSession, &ParameterSession::commandRefused, this,
            [this](const QString& maskedCommand, const QString& answerLine) {
                // A script cannot be asked: the run is cancelled and the job ends refused.
                if (refusal.isEmpty())
                    refusal = maskedCommand + QStringLiteral(" -> ") + commandtext::withoutLineEnd(answerLine);
                // The refusal is answered with Cancel every time, so the run ends instead of
                // waiting for a decision nobody can give.
                parameterSession.answerRefusal(CommandRunner::Decision::Cancel);
            });
    connect(&parameterSession, &ParameterSession::runEnded, this, &TrackerJob::onRunEnded);
    connect(&parameterSession, &ParameterSession::stateChanged, this, &TrackerJob::onStateChanged);
    connect(&parameterSession, &ParameterSession::connectionFailed, this,
            [this] { fail(LinkFailure, QStringLiteral("cannot connect")); });
    connect(&parameterSession, &ParameterSession::connectionLost, this,
            [this](const QString& unfinished, const QStringList& writtenNotStored) {
                // The keys written but not stored are shown by their field names. Example:
                // unfinished "+TINT" and two keys give "connection lost during +TINT; written, not
                // stored: A B".
                QStringList names;
                for (const QString& key : writtenNotStored)
                    names.append(fieldName(key));
                QString message = QStringLiteral("connection lost");
                if (!unfinished.isEmpty())
                    message += QStringLiteral(" during ") + unfinished;
                if (!names.isEmpty())
                    message += QStringLiteral("; written, not stored: ") + names.join(QLatin1Char(' '));
                fail(LinkFailure, message);
            });
    connect(&parameterSession, &ParameterSession::sensorValues, this,
            [this](const QVector<velmora::SensorLabelText>& cells) {
                // Reports that arrive after the count was reached, or after the job ended, are
                // ignored.
                if (!collectingSensors || done)
                    return;
                QJsonObject report;
                QStringList csv;
                for (const velmora::SensorLabelText& cell : cells) {
                    report.insert(cell.field, cell.text);
                    csv.append(csvCell(cell.field) + QLatin1Char(',') + csvCell(cell.text));
                    // Each cell adds one text line "N field=text", where N counts reports from 1.
                    outcome.lines.append(QStringLiteral("%1 %2=%3").arg(sensorReports + 1).arg(cell.field, cell.text));
                }
                sensorJson.append(report);
                for (const QString& row : qAsConst(csv))
                    sensorCsv.append(QString::number(sensorReports + 1) + QLatin1Char(',') + row);
                ++sensorReports;
                // The timer restarts after each report, so cfg.answerTimeoutMs is the longest
                // allowed gap between reports.
                answerTimer.start();
                // With --count 3, the third report ends collecting. With collectingSensors now
                // false, the next runEnded passes the check in onRunEnded and resumes the step
                // list.
                if (sensorReports >= cfg.sensorCount) {
                    collectingSensors = false;
                    parameterSession.stopSensors();
                    waitingRun = true;
                }
            });
}

TrackerJob::~TrackerJob()
{
    // The timer is stopped before disconnecting, so a timeout cannot fire into a job being
    // destroyed.
    answerTimer.stop();
    parameterSession.disconnectTracker();
}

bool TrackerJob::prepare()
{
    // A second call does nothing and returns whether the job is still alive, so start can call it
    // after a caller has already run it.
    if (prepared || done)
        return !done;
    prepared = true;
    outcome.json.insert(QStringLiteral("command"), cfg.command);
    // The tracker id goes into the JSON only for the relay link, the one link whose settings carry
    // it here.
    if (cfg.link == LinkKind::Relay)
        outcome.json.insert(QStringLiteral("tracker"), cfg.linkSettings.trackerId);
    QString error;
    // A profile that fails to load ends the job as Usage before any connection is tried.
    if (!parameterSession.loadProfile(cfg.profilePath, &error)) {
        fail(Usage, QStringLiteral("profile %1: %2").arg(cfg.profilePath, error));
        return false;
    }
    fields = profileFieldList(*parameterSession.profile());
    return planCommand();
}

void TrackerJob::start()
{
    // The started flag makes start run once. It also lets onStateChanged tell a real disconnect
    // from the idle state before start.
    if (started)
        return;
    started = true;
    if (!prepare())
        return;

    LinkSettings link = cfg.linkSettings;
    // Without a serial number, the first attached HID tracker is taken. When none is attached the
    // job fails before connecting.
    if (cfg.link == LinkKind::Hid && link.hidSerialNumber.isEmpty()) {
        link.hidSerialNumber = parameterSession.links().hidTrackers().value(0);
        if (link.hidSerialNumber.isEmpty()) {
            fail(LinkFailure, QStringLiteral("no USB HID tracker attached"));
            return;
        }
    }
    // The timer runs from here, so a connection that never arrives fails with "no connection
    // within N ms".
    answerTimer.start();
    // The session reads the profile again as it connects: the fields' profile pointers go with the old one.
    const bool connecting = parameterSession.connectTracker(cfg.profilePath, cfg.link, link, false);
    if (parameterSession.profile())
        fields = profileFieldList(*parameterSession.profile());
    // The !done check keeps a message that a connectionFailed signal raised during connectTracker
    // has already set.
    if (!connecting && !done)
        fail(LinkFailure, QStringLiteral("cannot connect"));
}

void TrackerJob::onStateChanged(SessionState state)
{
    // Once done, state changes are ignored, including the Disconnected that finish's own
    // disconnectTracker causes.
    if (done)
        return;
    if (state == SessionState::Connected && !connected) {
        connected = true;
        answerTimer.stop();
        // next is deferred to the event loop, so steps start after this state-change handler has
        // returned to the session.
        QTimer::singleShot(0, this, &TrackerJob::next);
    } else if (state == SessionState::Disconnected && started) {
        // A Disconnected state after start always fails the job. The wording depends on whether a
        // connection was ever reached.
        fail(LinkFailure,
             connected ? QStringLiteral("the tracker is not connected") : QStringLiteral("cannot connect"));
    }
}

void TrackerJob::next()
{
    // Steps that return false did their work at once, so the loop goes on. A step that returns
    // true leaves waitingRun set until onRunEnded clears it. A step that calls fail sets done and
    // stops the loop.
    while (!done && !waitingRun) {
        if (steps.isEmpty()) {
            // An empty step list means every step has run, so the job finishes with its current
            // exit code.
            finish();
            return;
        }
        const Step step = steps.takeFirst();
        waitingRun = step();
    }
}

void TrackerJob::onRunEnded(const RunOutcome& run)
{
    if (done)
        return;
    // After a run ends, the timer has nothing to wait for, except when sensor reports are still
    // awaited.
    if (!collectingSensors) // while reports are awaited the timer waits for the next one
        answerTimer.stop();
    // The first failed command decides the outcome. A timeout is a LinkFailure; a refused, ignored
    // or cancelled command is Refused. Answered commands are skipped.
    for (const CommandOutcome& failure : run.failures()) {
        switch (failure.result) {
        case CommandOutcome::TimedOut:
            fail(LinkFailure, QStringLiteral("no answer to ") + failure.command);
            return;
        case CommandOutcome::Refused:
        case CommandOutcome::Ignored:
        case CommandOutcome::Cancelled:
            fail(Refused, refusal.isEmpty() ? failure.command + QStringLiteral(" -> ") + failure.answer : refusal);
            return;
        case CommandOutcome::Answered:
            break;
        }
    }
    // This is the session's own read-back after a store, requested through settings.verifyStore. A
    // field whose read got no answer shows "(no answer)" as its read-back value.
    if (run.verification.state == StoreVerification::Mismatched) {
        QStringList differ;
        QJsonArray array;
        for (const FieldMismatch& m : run.verification.mismatches) {
            const QString readBack = m.answered ? m.readBack : QStringLiteral("(no answer)");
            differ.append(QStringLiteral("%1: written %2, read back %3").arg(fieldName(m.key), m.written, readBack));
            QJsonObject o;
            o.insert(QStringLiteral("name"), fieldName(m.key));
            o.insert(QStringLiteral("description"), m.caption);
            o.insert(QStringLiteral("written"), m.written);
            o.insert(QStringLiteral("read back"), readBack);
            array.append(o);
        }
        outcome.json.insert(QStringLiteral("verified"), false);
        outcome.json.insert(QStringLiteral("mismatches"), array);
        outcome.lines.append(differ);
        fail(Mismatch, QStringLiteral("verification: ") + differ.join(QStringLiteral("; ")));
        return;
    }
    // The "verified" text line is held back until finish, which adds it only if the job ends Done.
    if (run.verification.state == StoreVerification::Verified) {
        outcome.json.insert(QStringLiteral("verified"), true);
        verifiedLine = true;
    }
    // A runEnded that no step is waiting for, or one that arrives while reports are still awaited,
    // leaves the step list where it is.
    if (!waitingRun || collectingSensors)
        return;
    waitingRun = false;
    QTimer::singleShot(0, this, &TrackerJob::next);
}

void TrackerJob::fail(int exitCode, const QString& message)
{
    // Only the first failure is recorded. Later calls, for example a Disconnected state after a
    // timeout, change nothing.
    if (done)
        return;
    outcome.exitCode = exitCode;
    outcome.message = message;
    finish();
}

void TrackerJob::finish()
{
    if (done)
        return;
    // done is set before disconnecting, so the signals the disconnect raises find the job ended
    // and return early.
    done = true;
    answerTimer.stop();
    collectingSensors = false;
    if (verifiedLine && outcome.exitCode == Done)
        outcome.lines.append(QStringLiteral("verified"));
    outcome.json.insert(QStringLiteral("exit code"), outcome.exitCode);
    outcome.json.insert(QStringLiteral("result"), resultName(outcome.exitCode));
    if (!outcome.message.isEmpty())
        outcome.json.insert(QStringLiteral("message"), outcome.message);
    if (!outcome.changed.isEmpty())
        outcome.json.insert(QStringLiteral("changed"), QJsonArray::fromStringList(outcome.changed));
    // The end of the connection (the relay's closing command included) before the caller goes on.
    parameterSession.disconnectTracker();
    // finished is emitted from the event loop, so the caller's handler runs after finish and its
    // caller have returned.
    QTimer::singleShot(0, this, &TrackerJob::finished);
}

// --- the commands ---

bool TrackerJob::needFile(const QString& path)
{
    // Only an existing regular file passes. A directory or a missing path fails the job with Usage
    // at planning time.
    if (QFileInfo(path).isFile())
        return true;
    fail(Usage, QStringLiteral("file not found: %1").arg(path));
    return false;
}

// The value and origin are the session's current ones, so this reflects whatever the preceding
// steps read or wrote.
QJsonObject TrackerJob::fieldJson(const Field& field)
{
    const ParameterValues& values = parameterSession.values();
    QJsonObject o;
    o.insert(QStringLiteral("name"), field.name);
    o.insert(QStringLiteral("description"), field.description);
    o.insert(QStringLiteral("value"), values.value(field.key));
    o.insert(QStringLiteral("origin"), originName(values.origin(field.key)));
    return o;
}

void TrackerJob::outputFields(const QVector<Field>& list, const QString& title)
{
    QJsonArray array;
    ParameterValues& values = parameterSession.values();
    for (const Field& field : list) {
        array.append(fieldJson(field));
        // The text form of a field is "name=value", a tab, then the description.
        outcome.lines.append(QStringLiteral("%1=%2\t%3").arg(field.name, values.value(field.key), field.description));
    }
    outcome.json.insert(title, array);
}

// Reads the commands of these fields: a command element by its name, a stand-alone field by its spec.
bool TrackerJob::readFieldsOf(const QStringList& keys)
{
    bool queued = false;
    for (const QString& name : commandsOf(keys)) {
        // A command the session can read by name is read as a whole.
        if (parameterSession.readCommand(name)) {
            queued = true;
            continue;
        }
        // Otherwise the first key that belongs to this command is queued as the command text
        // itself.
        for (const QString& key : keys) {
            if (commandtext::parseFieldSpec(key).command == name) {
                parameterSession.runner().append(key);
                queued = true;
                break;
            }
        }
    }
    // kick is called even when nothing was queued. Returning false then lets next continue without
    // waiting for a run.
    parameterSession.runner().kick();
    return queued;
}

// Reads the written commands back and compares them with what was written.
void TrackerJob::addVerifySteps(std::shared_ptr<const QHash<QString, QString>> written)
{
    // The first step reads the written commands again. The second compares the values in the
    // profile's field order, and ignores keys that are not among the fields.
    addStep([this, written] { return readFieldsOf(written->keys()); });
    addStep([this, written] {
        const QHash<QString, QString>& expected = *written;
        QStringList differ;
        QJsonArray array;
        for (const Field& field : qAsConst(fields)) {
            if (!expected.contains(field.key))
                continue;
            const QString readBack = parameterSession.values().value(field.key);
            if (readBack == expected.value(field.key))
                continue;
            differ.append(
                QStringLiteral("%1: written %2, read back %3").arg(field.name, expected.value(field.key), readBack));
            QJsonObject o;
            o.insert(QStringLiteral("name"), field.name);
            o.insert(QStringLiteral("description"), field.description);
            o.insert(QStringLiteral("written"), expected.value(field.key));
            o.insert(QStringLiteral("read back"), readBack);
            array.append(o);
        }
        // "verified" is true only when no field differs. A difference fails the job with Mismatch
        // and lists each field.
        outcome.json.insert(QStringLiteral("verified"), differ.isEmpty());
        if (!differ.isEmpty()) {
            outcome.json.insert(QStringLiteral("mismatches"), array);
            outcome.lines.append(differ);
            fail(Mismatch, QStringLiteral("verification: ") + differ.join(QStringLiteral("; ")));
        } else {
            outcome.lines.append(QStringLiteral("verified"));
        }
        return false;
    });
}

// Once the writes' run has ended without a failure, the changes count (and are shown).
void TrackerJob::addCommitChanges(std::shared_ptr<const QStringList> changes)
{
    // The step list only reaches this step when every earlier run ended without a failure, because
    // any failure sets done and next stops. finish then turns outcome.changed into the JSON
    // "changed" array.
    addStep([this, changes] {
        outcome.changed = *changes;
        if (changes->isEmpty())
            outcome.lines.append(QStringLiteral("unchanged"));
        else
            outcome.lines.append(*changes);
        return false;
    });
}

bool TrackerJob::planCommand()
{
    const QString& command = cfg.command;
    const QStringList& args = cfg.arguments;
    // The lambda fails with Usage and returns false, so every "return usage(...)" also makes
    // planCommand, and so prepare, return false.
    const auto usage = [this](const QString& text) {
        fail(Usage, text);
        return false;
    };
    if (command == QLatin1String("info")) {
        // The version and the commands the profile names as the tracker's identity.
        auto shown = std::make_shared<QStringList>(QStringList{QStringLiteral("+TVER")});
        for (const ConfigPage* page :
             parameterSession.profile()->expert ? parameterSession.profile()->expert->pages : QList<ConfigPage*>()) {
            for (const ConfigItem* item : page->items) {
                const auto* c = static_cast<const ConfigCommand*>(item);
                if (item->kind == ConfigItem::CommandKind && c->identity == QLatin1String("true") &&
                    !shown->contains(c->command))
                    shown->append(c->command);
            }
        }
        addStep([this, shown] {
            bool queued = false;
            for (const QString& name : *shown)
                queued = parameterSession.readCommand(name) || queued;
            return queued;
        });
        addStep([this, shown] {
            QVector<Field> list;
            for (const Field& f : qAsConst(fields)) {
                // A field is shown when the part of its key before the first comma is one of these
                // commands, for example "+TVER" for a key "+TVER,p1".
                if (shown->contains(f.key.section(QLatin1Char(','), 0, 0)))
                    list.append(f);
            }
            const QString identity = parameterSession.trackerIdentity();
            outcome.json.insert(QStringLiteral("identity"), identity);
            outcome.lines.append(QStringLiteral("identity=") + identity);
            outputFields(list, QStringLiteral("values"));
            return false;
        });
        return true;
    }
    if (command == QLatin1String("read")) {
        if (!args.isEmpty())
            return usage(QStringLiteral("read takes no arguments (--json or --prms FILE)"));
        addStep([this] {
            // The step returns true right after readAll, so the save or the listing waits for the
            // reading run to end.
            parameterSession.readAll();
            return true;
        });
        addStep([this] {
            if (!cfg.prmsFile.isEmpty()) {
                QString error;
                // A file that cannot be saved ends the job as Usage, and the values are not listed
                // instead.
                if (!parameterSession.saveFile(cfg.prmsFile, &error)) {
                    fail(Usage, error);
                    return false;
                }
                outcome.json.insert(QStringLiteral("file"), cfg.prmsFile);
                outcome.lines.append(QStringLiteral("saved %1").arg(cfg.prmsFile));
                return false;
            }
            outputFields(fields, QStringLiteral("values"));
            return false;
        });
        return true;
    }
    if (command == QLatin1String("get")) {
        if (args.isEmpty())
            return usage(QStringLiteral("get needs at least one NAME"));
        QVector<Field> wanted;
        QStringList keys;
        for (const QString& name : args) {
            Field field;
            QString error;
            // Every name is resolved before anything runs, so one unknown or unreadable name fails
            // the whole command without connecting work.
            if (!findField(fields, name, &field, &error))
                return usage(error);
            if (!commandtext::parseFieldSpec(field.key).valid)
                return usage(QStringLiteral("%1 cannot be read").arg(name));
            wanted.append(field);
            keys.append(field.key);
        }
        addStep([this, keys] { return readFieldsOf(keys); });
        addStep([this, wanted] {
            outputFields(wanted, QStringLiteral("values"));
            return false;
        });
        return true;
    }
    if (command == QLatin1String("set")) {
        if (args.isEmpty())
            return usage(QStringLiteral("set needs at least one NAME=VALUE"));
        QVector<QPair<Field, QString>> assignments;
        for (const QString& arg : args) {
            const int eq = arg.indexOf(QLatin1Char('='));
            // indexOf gives -1 for a missing '=' and 0 for an empty name, and both are rejected.
            // "NAME=" passes with an empty value, which checkValue then judges.
            if (eq <= 0)
                return usage(QStringLiteral("set takes NAME=VALUE, not %1").arg(arg));
            Field field;
            QString error;
            QString value;
            if (!findField(fields, arg.left(eq), &field, &error) || !checkValue(field, arg.mid(eq + 1), &value, &error))
                return usage(error);
            // A field without a command name cannot be written, since writes go by command name.
            if (field.commandName.isEmpty())
                return usage(
                    QStringLiteral("%1 belongs to no command element and is not written by name").arg(field.name));
            assignments.append({field, value});
        }
        QStringList keys;
        for (const auto& a : qAsConst(assignments))
            keys.append(a.first.key);
        // The current values are read first, so "before" below is the tracker's value and not a
        // default.
        addStep([this, keys] { return readFieldsOf(keys); });
        auto expected = std::make_shared<QHash<QString, QString>>();
        auto changes = std::make_shared<QStringList>();
        addStep([this, assignments, expected, changes] {
            QStringList toWrite;
            for (const auto& a : assignments) {
                const QString before = parameterSession.values().value(a.first.key);
                // Every assignment is expected, changed or not, so verification also checks the
                // fields that already held their value.
                expected->insert(a.first.key, a.second);
                if (before == a.second)
                    continue;
                parameterSession.setValue(a.first.key, a.second);
                changes->append(QStringLiteral("%1: %2 -> %3").arg(a.first.name, before, a.second));
                // Several fields of one command are written with a single write of that command.
                if (!toWrite.contains(a.first.commandName))
                    toWrite.append(a.first.commandName);
            }
            bool queued = false;
            for (const QString& name : toWrite) {
                // A command that cannot be composed fails with Usage, and commands already queued
                // in this step are abandoned with the job.
                if (!parameterSession.writeCommand(name)) {
                    fail(Usage, QStringLiteral("%1 cannot be composed").arg(name));
                    return false;
                }
                queued = true;
            }
            // When nothing changed, nothing was queued, and false lets next go on without waiting
            // for a run.
            return queued;
        });
        addCommitChanges(changes);
        if (cfg.store) {
            addStep([this, changes] {
                // When nothing was written, nothing is stored and no "stored" is reported.
                if (changes->isEmpty())
                    return false; // nothing written, nothing to store
                parameterSession.store();
                outcome.json.insert(QStringLiteral("stored"), true);
                outcome.lines.append(QStringLiteral("stored"));
                return true;
            });
        }
        // The verification steps come after the store, so the read-back happens after the values
        // are stored.
        if (cfg.verify)
            addVerifySteps(expected);
        return true;
    }
    if (command == QLatin1String("apply")) {
        if (args.size() != 1)
            return usage(QStringLiteral("apply needs one FILE.prms"));
        if (!needFile(args.first()))
            return false;
        const QString path = args.first();
        auto changes = std::make_shared<QStringList>();
        // The tracker is read in full first, so the comparison with the file is against its
        // current values.
        addStep([this] {
            parameterSession.readAll();
            return true;
        });
        addStep([this, path, changes] {
            QStringList lines;
            if (!ParameterSession::readParamFile(path, &lines)) {
                fail(Usage, QStringLiteral("cannot read %1").arg(path));
                return false;
            }
            const paramcompare::Comparison comparison = parameterSession.compareWithFile(lines);
            QStringList keys;
            for (const paramcompare::Difference& d : comparison.differences) {
                keys.append(d.key);
                // Each difference is listed as "name: tracker value -> file value", and is
                // committed only if the writes succeed.
                changes->append(QStringLiteral("%1: %2 -> %3").arg(fieldName(d.key), d.current, d.file));
            }
            QStringList unlisted;
            for (const paramcompare::UnlistedField& u : comparison.unlisted)
                unlisted.append(fieldName(u.key));
            if (!unlisted.isEmpty())
                outcome.json.insert(QStringLiteral("not written"), QJsonArray::fromStringList(unlisted));
            if (cfg.store) {
                // Only the fields that differ are written, then stored (the comparison's write).
                if (keys.isEmpty())
                    return false;
                outcome.json.insert(QStringLiteral("stored"), true);
                // The step waits for a run only if writeChosen queued at least one command.
                return parameterSession.writeChosen(comparison, keys) > 0;
            }
            // Without a store: the file as the window imports it, every stored expert command of it.
            const ParamFileLoad load = parameterSession.loadFile(path);
            if (load.sendable.isEmpty()) {
                fail(Usage, QStringLiteral("%1 has no line to send").arg(path));
                return false;
            }
            // As with writeChosen, the step waits only when at least one line was sent.
            return parameterSession.sendFile(load) > 0;
        });
        addCommitChanges(changes);
        return true;
    }
    if (command == QLatin1String("diff")) {
        if (args.size() != 1)
            return usage(QStringLiteral("diff needs one FILE.prms"));
        if (!needFile(args.first()))
            return false;
        const QString path = args.first();
        addStep([this] {
            parameterSession.readAll();
            return true;
        });
        // diff runs after the full read and returns false, so the job finishes right after it.
        addStep([this, path] { return diff(path); });
        return true;
    }
    if (command == QLatin1String("store")) {
        if (!args.isEmpty())
            return usage(QStringLiteral("store takes no arguments"));
        addStep([this] {
            parameterSession.store();
            outcome.json.insert(QStringLiteral("stored"), true);
            outcome.lines.append(QStringLiteral("stored"));
            return true;
        });
        return true;
    }
    if (command == QLatin1String("backup")) {
        if (args.size() != 1)
            return usage(QStringLiteral("backup needs one DIR"));
        const QString dir = args.first();
        addStep([this] {
            parameterSession.readAll();
            return true;
        });
        // The backup is taken after a full read, so it holds the tracker's current values.
        addStep([this, dir] { return backup(dir); });
        return true;
    }
    if (command == QLatin1String("flash")) {
        if (args.size() != 1)
            return usage(QStringLiteral("flash needs one IMAGE.bin"));
        // The link and the file are checked at planning time, so a flash that cannot work fails
        // before connecting.
        if (cfg.link != LinkKind::Hid)
            return usage(QStringLiteral("flash works over USB HID only (--hid)"));
        if (!needFile(args.first()))
            return false;
        const QString path = args.first();
        addStep([this, path] { return flash(path); });
        return true;
    }
    if (command == QLatin1String("sensors")) {
        if (!args.isEmpty())
            return usage(QStringLiteral("sensors takes --count N and --csv FILE, no arguments"));
        addStep([this] {
            // Returning true keeps next waiting. The sensorValues handler counts the reports and
            // ends collecting, and a later runEnded resumes the steps.
            collectingSensors = true;
            answerTimer.start();
            parameterSession.requestSensors();
            return true;
        });
        addStep([this] {
            // The reports go into the JSON even when a CSV file is written as well.
            outcome.json.insert(QStringLiteral("reports"), sensorJson);
            if (!cfg.csvFile.isEmpty()) {
                QSaveFile out(cfg.csvFile);
                const QByteArray bytes =
                    (QStringLiteral("report,field,value\n") + sensorCsv.join(QLatin1Char('\n')) + QLatin1Char('\n'))
                        .toUtf8();
                // QSaveFile replaces the target only on commit. A short write counts as failure,
                // so a partial CSV never replaces an existing file.
                if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
                    fail(Usage, QStringLiteral("cannot write %1: %2").arg(cfg.csvFile, out.errorString()));
                    return false;
                }
            }
            return false;
        });
        return true;
    }
    return usage(QStringLiteral("unknown command %1").arg(command));
}

bool TrackerJob::diff(const QString& path)
{
    QStringList lines;
    if (!ParameterSession::readParamFile(path, &lines)) {
        fail(Usage, QStringLiteral("cannot read %1").arg(path));
        return false;
    }
    // The comparison only reports; nothing is written to the tracker or the file.
    const paramcompare::Comparison comparison = parameterSession.compareWithFile(lines);
    QJsonArray differ;
    for (const paramcompare::Difference& d : comparison.differences) {
        QJsonObject o;
        o.insert(QStringLiteral("name"), fieldName(d.key));
        o.insert(QStringLiteral("description"), d.caption);
        o.insert(QStringLiteral("command"), d.commandCaption);
        o.insert(QStringLiteral("tracker"), d.currentShown);
        o.insert(QStringLiteral("file"), d.fileShown);
        differ.append(o);
        outcome.lines.append(QStringLiteral("%1: tracker %2, file %3\t%4")
                                 .arg(fieldName(d.key), d.currentShown, d.fileShown, d.caption));
    }
    QJsonArray unlisted;
    QStringList unlistedNames;
    for (const paramcompare::UnlistedField& u : comparison.unlisted) {
        QJsonObject o;
        o.insert(QStringLiteral("name"), fieldName(u.key));
        o.insert(QStringLiteral("description"), u.caption);
        o.insert(QStringLiteral("file"), u.value);
        unlisted.append(o);
        unlistedNames.append(fieldName(u.key));
    }
    if (!unlistedNames.isEmpty())
        outcome.lines.append(QStringLiteral("never written from a file: ") + unlistedNames.join(QLatin1Char(' ')));
    // Both arrays are always present in the JSON, empty when the tracker and the file agree.
    outcome.json.insert(QStringLiteral("differences"), differ);
    outcome.json.insert(QStringLiteral("not written"), unlisted);
    return false;
}

bool TrackerJob::backup(const QString& dir)
{
    SessionSettings settings = parameterSession.settings();
    // The backup folder in the session's settings is changed for this job only, then backUp writes
    // there. An empty path returned means no backup.
    settings.backupFolder = dir;
    parameterSession.setSettings(settings);
    QString error;
    const QString path = parameterSession.backUp(&error);
    if (path.isEmpty()) {
        fail(Usage, QStringLiteral("no backup written: %1").arg(error));
        return false;
    }
    outcome.json.insert(QStringLiteral("file"), path);
    outcome.lines.append(path);
    return false;
}

bool TrackerJob::flash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(Usage, QStringLiteral("cannot read %1").arg(path));
        return false;
    }
    // The whole image is read into memory. flashFirmware itself rejects an image too short to
    // carry its type.
    const QByteArray image = file.readAll();
    QString message;
    const int code = flashFirmware(parameterSession, image, &message,
                                   [this](int total, int doneBytes) { emit progress(total, doneBytes); });
    // The loader's message is kept in both the JSON and the text output, whether the upload
    // succeeded or not.
    outcome.json.insert(QStringLiteral("loader"), message);
    outcome.lines.append(message);
    if (code != Done)
        fail(code, message);
    // Nothing is left running once flashFirmware returns, so the step never waits for a run.
    return false;
}

} // namespace cli
