/*
 * Runs one session with a tracker: it loads and checks a profile, opens a link through `LinkSet`,
 * queues reads and writes on `CommandRunner`, and keeps the values in `ParameterValues`. Link
 * reports arrive in the `on...` slots and are ignored while `sessionState` is Uploading. Finished
 * commands mark their fields written or stored, and the fields a run wrote are gathered in
 * `runWritten`. When the run ends and `verifyStore` is set, those fields are read back and
 * compared before `runEnded` is emitted. Changes that write to the tracker first take a backup
 * file, and `dropSession` clears all session state at the end.
 */
#include "engine/session.h"

#include "engine/commandwrites.h"
#include "engine/paramfile.h"
#include "engine/profilefields.h"
#include "engine/sensorformat.h"
#include "link/commandmask.h"
#include "link/tcbaseexchanger.h"
#include "profile/profiletranslation.h"
#include "profile/trackerconfig.h"
#include "profile/trackerconfigreader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace
{

// The window's texts: the engine speaks them under the window's translation context, so one translation
// serves both.
QString text(const char* source)
{
    return QCoreApplication::translate("MainWindow", source);
}

// Report modes of the tracker's "+SDAD" command: 3 sends reports to the serial or USB port, 5 to the relay.
constexpr int sensorModeLocal = 3;
// Sent by `requestSensors` when the active link is the relay; any other link gets the local mode.
constexpr int sensorModeRelay = 5;
// Sent by `stopSensors` to turn the reports off again.
constexpr int sensorModeOff = 0;
// Period of the watchdog timer, which drives `CommandRunner::watchdogTick`; it runs from
// `connectLink` until `dropSession` or destruction.
constexpr int watchdogMs = 500;

// A case-sensitive prefix test: "Admin" and any text that begins with it count, "admin" does not.
bool isAdmin(const QString& value)
{
    return value.startsWith(QLatin1String("Admin"));
}

// Walks one mode's pages and items in order and returns the first command item whose command text
// equals `name` exactly; parameter items are passed over, and a null mode or no match gives null.
const ConfigCommand* findInMode(const ConfigMode* mode, const QString& name)
{
    if (!mode)
        return nullptr;
    for (const ConfigPage* page : mode->pages) {
        for (const ConfigItem* item : page->items) {
            if (item->kind == ConfigItem::CommandKind && static_cast<const ConfigCommand*>(item)->command == name)
                return static_cast<const ConfigCommand*>(item);
        }
    }
    return nullptr;
}

} // namespace

// Wires the three collaborators together: the runner reaches the link only through the closures
// below, and every link report is routed into this session's slots.
ParameterSession::ParameterSession(QObject* parent) : QObject(parent)
{
    // The runner sends, asks whether the link is ready, and asks whether it accepts commands, all
    // through `linkSet`; the timeout it passes goes to `LinkSet::send` unchanged.
    commandRunner.setLink([this](const QString& command, int timeoutMs) { linkSet.send(command, timeoutMs); },
                          [this] { return linkSet.isReady(); }, [this] { return linkSet.acceptsCommands(); });
    // `current` still holds default settings here, so the runner has the default password until
    // `setSettings` replaces it.
    commandRunner.setDevicePassword(current.devicePassword);

    connect(&linkSet, &LinkSet::answer, this, &ParameterSession::onAnswer);
    connect(&linkSet, &LinkSet::tableRows, this, &ParameterSession::onTableRows);
    connect(&linkSet, &LinkSet::sensorData, this, &ParameterSession::onSensorData);
    connect(&linkSet, &LinkSet::commandReady, this, &ParameterSession::onCommandReady);
    // A resend the link asks for is dropped during an upload; otherwise it is logged with the
    // password masked and sent again with the same timeout.
    connect(&linkSet, &LinkSet::resendRequested, this, [this](const QString& command, int timeoutMs) {
        if (sessionState == SessionState::Uploading)
            return;
        qDebug() << "Re Send Comand" << maskCommandPassword(command) << timeoutMs;
        linkSet.send(command, timeoutMs);
    });
    connect(&linkSet, &LinkSet::connectResult, this, &ParameterSession::onConnectResult);
    connect(&linkSet, &LinkSet::disconnectResult, this, &ParameterSession::onDisconnectResult);
    // What the links report, in the log as the window has always written it.
    connect(&linkSet, &LinkSet::error, this, [this](const QString& line) {
        // Empty lines are dropped, and nothing is logged during an upload, when the loader owns
        // the device.
        if (!line.isEmpty() && sessionState != SessionState::Uploading)
            emit logLine(QStringLiteral("Error: ") + line);
    });
    connect(&linkSet, &LinkSet::message, this, [this](const QString& line) {
        if (!line.isEmpty() && sessionState != SessionState::Uploading)
            emit logLine(QStringLiteral("Message: ") + line);
    });

    // These four connections only forward the collaborators' signals, apart from `runEnded`, which
    // goes through verification first.
    connect(&parameterValues, &ParameterValues::valueChanged, this, &ParameterSession::valueChanged);
    connect(&commandRunner, &CommandRunner::progressChanged, this, &ParameterSession::progress);
    connect(&commandRunner, &CommandRunner::commandRefused, this, &ParameterSession::commandRefused);
    connect(&commandRunner, &CommandRunner::runEnded, this, &ParameterSession::onRunEnded);
    connect(&commandRunner, &CommandRunner::commandFinished, this,
            [this](const QString& command, CommandOutcome::Result result, const QString&) {
                onCommandFinished(command, result);
            });

    // The timer is only configured here; `connectLink` starts it.
    watchdog.setInterval(watchdogMs);
    connect(&watchdog, &QTimer::timeout, &commandRunner, &CommandRunner::watchdogTick);
}

ParameterSession::~ParameterSession()
{
    // The timer stops before the runner is reset, so no tick reaches a runner that is being
    // emptied.
    watchdog.stop();
    commandRunner.reset();
}

void ParameterSession::setSettings(const SessionSettings& settings)
{
    // The password also goes to the runner, which would otherwise keep the one from construction
    // or the previous call.
    current = settings;
    commandRunner.setDevicePassword(settings.devicePassword);
}

void ParameterSession::setState(SessionState state)
{
    // Only a real change is announced, so the repeated `setState(Disconnected)` calls in
    // `dropSession` notify clients once.
    if (sessionState == state)
        return;
    sessionState = state;
    emit stateChanged(state);
}

bool ParameterSession::loadProfile(const QString& path, QString* error)
{
    // Each failure is logged and copied into `*error` when the caller passed one, and the load
    // then reports false.
    const auto fail = [this, error](const QString& reason) {
        emit logLine(reason);
        if (error)
            *error = reason;
        return false;
    };
    if (!QFileInfo(path).isFile())
        return fail(text("Не найден XML-файл."));
    TrackerConfigReader reader(path);
    if (reader.hasError) {
        // Even a failed read hands over its partial config; discarding the returned pointer
        // destroys it at once.
        reader.takeConfig(); // what was read before the error goes unused
        return fail(reader.errorText);
    }
    std::unique_ptr<TrackerConfig> config = reader.takeConfig();
    if (!config)
        return fail(text("Не найден XML-файл."));
    // The engine takes command texts apart by position: a profile with other names would produce
    // commands the tracker reads differently.
    const QStringList malformed = profilefields::malformedCommandNames(*config);
    if (!malformed.isEmpty())
        return fail(text("Неверные имена команд в профиле: ") + malformed.join(QStringLiteral(", ")));
    // A field position far beyond any answer would make a write of gigabytes.
    const QStringList beyond = profilefields::fieldPositionsBeyondBound(*config);
    if (!beyond.isEmpty())
        return fail(text("Номер поля больше %1 в профиле: ").arg(profilefields::kMaxFieldPosition) +
                    beyond.join(QStringLiteral(", ")));

    // Every check has passed by this point, so a rejected profile leaves the previous profile and
    // its values untouched.
    profiletr::applyTranslation(*config, path, current.textLanguage);
    profilefields::prepareProfile(*config, current.storeDelayMs);
    // The old values and write bookkeeping are cleared only now that the new profile will replace
    // the old one.
    parameterValues.clear();
    writeKeys.clear();
    writeValues.clear();
    readableKeys.clear();
    // Keys from all three modes are registered with their profile defaults. The values start from
    // these defaults before anything is read.
    for (const ConfigMode* mode : {config->simple, config->wizard, config->expert}) {
        for (const profilefields::ModeParameter& p : profilefields::modeParameters(mode)) {
            parameterValues.addField(p.key, p.parameter->defaultvalue);
            // A command element counts as readable unless its `polldata` is "false"; a plain
            // parameter counts only if its read text parses as a field spec. The key must parse
            // too before it joins `readableKeys`, which `startVerification` uses to decide what
            // can be read back.
            const bool readable = p.command ? p.command->polldata != QLatin1String("false")
                                            : commandtext::parseFieldSpec(p.parameter->read).valid;
            if (readable && commandtext::parseFieldSpec(p.key).valid)
                readableKeys.insert(p.key);
        }
    }
    // Ownership of the config moves to the session; `profileLoaded` fires only after it is in
    // place.
    loadedProfile = std::move(config);
    emit profileLoaded();
    return true;
}

bool ParameterSession::connectTracker(const QString& profilePath, LinkKind kind, const LinkSettings& linkSettings,
                                      bool readEverything)
{
    // Refused while a session exists in any other state, so a second connect never runs over a
    // live one.
    if (sessionState != SessionState::Disconnected)
        return false;
    // Commands left from an earlier session are dropped before the new profile queues its reads.
    commandRunner.reset();
    if (!loadProfile(profilePath))
        return false;
    // The reads are queued before the link opens; `onConnectResult` kicks the runner again once
    // the link reports it is connected.
    if (readEverything)
        readAll();
    return connectLink(kind, linkSettings);
}

bool ParameterSession::connectLink(LinkKind kind, const LinkSettings& linkSettings)
{
    if (sessionState != SessionState::Disconnected || !loadedProfile)
        return false;
    setState(SessionState::Connecting);
    LinkSettings settings = linkSettings;
    // The session's device password overrides whatever the caller put in the link settings.
    settings.devicePassword = current.devicePassword;
    // Kind and settings are kept for `trackerIdentity`, which falls back on them when no identity
    // value was read.
    connectedKind = kind;
    connectedSettings = settings;
    linkSet.applySettings(settings);
    linkSet.setActive(kind);
    watchdog.start();
    linkSet.connectActive();
    // A link may report its result from inside `connectActive`. A failure then runs `dropSession`,
    // and the state is already Disconnected here, so the call returns false.
    return sessionState != SessionState::Disconnected;
}

void ParameterSession::onConnectResult(bool connected)
{
    // A result that comes outside Connecting, whether late or repeated, changes nothing.
    if (sessionState != SessionState::Connecting)
        return;
    if (!connected) {
        emit logLine(text("Подключение не удалось."));
        // `connectionFailed` is emitted only after `dropSession`, so handlers see the Disconnected
        // state and no profile.
        dropSession();
        emit connectionFailed();
        return;
    }
    emit logLine(text("Подключение выполнено."));
    setState(SessionState::Connected);
    // The first queued command leaves once control is back in the event loop: a link reports its
    // connection from inside Connect, and its worker starts only after Connect returned.
    QTimer::singleShot(0, &commandRunner, &CommandRunner::kick);
}

void ParameterSession::disconnectTracker()
{
    // A session that only loaded a profile (Disconnected, with a profile) still goes through the
    // drop, which releases the profile.
    if (sessionState == SessionState::Disconnected && !loadedProfile)
        return;
    // While this flag is set, an `onDisconnectResult` fired from inside `disconnectActive` is
    // reported as neither a failure nor a loss.
    userDisconnect = true;
    // Nothing more leaves for a tracker that is going, whether or not its link still answers.
    commandRunner.reset();
    linkSet.disconnectActive();
    // The links report DisconnectResult from Disconnect itself; should one stay silent, the clean-up
    // happens all the same.
    dropSession();
    // The flag covers only this call; a later disconnect the link reports by itself counts as
    // lost.
    userDisconnect = false;
}

void ParameterSession::onCommandReady()
{
    // During an upload the runner is not told the link is ready, so queued commands wait until the
    // upload ends.
    if (sessionState != SessionState::Uploading)
        commandRunner.commandReady();
}

void ParameterSession::onDisconnectResult()
{
    // During an upload the loader has the device; the connection ends once it is done.
    if (disconnecting || sessionState == SessionState::Disconnected || sessionState == SessionState::Uploading)
        return;
    // Trace: with no user disconnect, Connecting gives `failed` and Connected gives `lost`; with
    // the user disconnecting, both are false and only the drop happens.
    const bool failed = !userDisconnect && sessionState == SessionState::Connecting;
    const bool lost = !userDisconnect && sessionState != SessionState::Connecting;
    // Emitted before `dropSession`, while the command under way and the written-but-not-stored
    // fields still exist; the command is masked before leaving.
    if (lost)
        emit connectionLost(maskCommandPassword(commandRunner.underWay()), parameterValues.writtenNotStored());
    if (failed)
        emit logLine(text("Подключение не удалось."));
    dropSession();
    if (failed)
        emit connectionFailed();
}

// Tears down the whole session. The `disconnecting` guard stops a nested call from the link's own
// disconnect report from running it twice over.
void ParameterSession::dropSession()
{
    if (disconnecting)
        return;
    disconnecting = true;
    // The timer and links stop before the runner resets, so no tick or report drives commands
    // during the teardown.
    watchdog.stop();
    linkSet.stopAll();
    commandRunner.reset();
    // The write bookkeeping and any pending verification go with the session, so a half-done
    // read-back never finishes into a new one.
    writeKeys.clear();
    writeValues.clear();
    runWritten.clear();
    verifying = false;
    heldOutcome = RunOutcome();
    verifyFields.clear();
    verifyAnswers.clear();
    // Clients drop what they built from the profile when they hear of the end, while it still exists.
    setState(SessionState::Disconnected);
    parameterValues.clear();
    loadedProfile.reset();
    disconnecting = false;
}

void ParameterSession::setUploading(bool uploading)
{
    // An upload starts only from Connected; the backup is written from values already read and
    // sends nothing, before the state changes.
    if (uploading && sessionState == SessionState::Connected) {
        backUpBeforeChange(); // a new firmware may not keep the values
        setState(SessionState::Uploading);
    } else if (!uploading && sessionState == SessionState::Uploading)
        setState(SessionState::Connected);
}

// --- link reports ---

void ParameterSession::onAnswer(const QString& received)
{
    // Only answer lines starting with "+RESP:" are handled here, and nothing at all during an
    // upload.
    if (!received.startsWith(QLatin1String("+RESP:")) || sessionState == SessionState::Uploading)
        return;
    const QString line = commandtext::withoutLineEnd(received);
    emit logLine(QStringLiteral("Recieve: ") + maskAnswerSecrets(line));
    const commandtext::Answer answer = commandtext::parseAnswer(line);
    const commandtext::AnswerError error = commandtext::answerError(answer);
    if (error == commandtext::AnswerError::Command)
        qDebug() << "Error command: " << answer.fields.first();
    // During a read-back, an answer with at least two fields whose second field does not start
    // with "ERROR" is kept under its key; a later answer with the same key replaces it.
    if (verifying && answer.fields.size() > 1 && !answer.fields.at(1).startsWith(QLatin1String("ERROR")))
        verifyAnswers.insert(answer.key, line);
    // Values update before clients hear of the answer, so a handler of `answerReceived` already
    // sees the new values.
    parameterValues.applyAnswer(line);
    emit answerReceived(line);
    if (sessionState == SessionState::Disconnected)
        return; // the client ended the session on this answer
    if (error == commandtext::AnswerError::NotConnected) {
        // The tracker is not there behind the relay: nothing more can go through.
        disconnectTracker();
        return;
    }
    // The runner hears of the answer last, after the values and the clients, and only while the
    // session is still alive.
    commandRunner.answer(line);
}

void ParameterSession::onTableRows(const QStringList& rows)
{
    if (sessionState == SessionState::Uploading)
        return;
    // Rows that do not parse are dropped without a log line; valid ones are logged masked and
    // passed on together.
    QVector<commandtext::TableRow> parsed;
    for (const QString& each : rows) {
        const commandtext::TableRow row = commandtext::parseTableRow(each);
        if (!row.valid)
            continue;
        emit logLine(QStringLiteral("Recieve: ") + maskAnswerSecrets(each));
        parsed.append(row);
    }
    if (!parsed.isEmpty())
        emit tableRows(parsed);
}

void ParameterSession::onSensorData(const QByteArray& block)
{
    // Blocks are decoded only with a loaded profile that has a sensors section.
    if (sessionState == SessionState::Uploading || !loadedProfile || !loadedProfile->sensors)
        return;
    const QVector<velmora::SensorLabelText> cells = velmora::sensorBlockTexts(*loadedProfile->sensors, block);
    // An unknown layout or an empty schema yields no texts, and then no signal is emitted.
    if (!cells.isEmpty())
        emit sensorValues(cells);
}

void ParameterSession::onCommandFinished(const QString& command, CommandOutcome::Result result)
{
    // Timeouts and refusals mark nothing: only an answered command counts as written or stored.
    if (result != CommandOutcome::Answered)
        return;
    // An answered save marks every written value as stored.
    if (command.startsWith(QLatin1String("AT+SAVE="))) {
        parameterValues.markStored();
    } else if (writeKeys.contains(command)) {
        const QStringList keys = writeKeys.value(command);
        const QStringList values = writeValues.value(command);
        parameterValues.markWritten(keys);
        // Walks up to the shorter of the two lists. A field written twice in one run keeps its
        // latest value, so verification compares against what went last.
        for (int i = 0; i < keys.size() && i < values.size(); ++i) {
            auto same = std::find_if(runWritten.begin(), runWritten.end(),
                                     [&](const WrittenField& f) { return f.key == keys.at(i); });
            if (same != runWritten.end())
                same->value = values.at(i);
            else
                runWritten.append({keys.at(i), values.at(i)});
        }
    }
}

// --- profile look-ups ---

const ConfigCommand* ParameterSession::findCommand(const QString& name) const
{
    // Searches expert first, then simple, then wizard, so a command defined in several modes
    // resolves to its expert entry.
    if (!loadedProfile)
        return nullptr;
    for (const ConfigMode* mode : {loadedProfile->expert, loadedProfile->simple, loadedProfile->wizard}) {
        if (const ConfigCommand* command = findInMode(mode, name))
            return command;
    }
    return nullptr;
}

// The master password is used only when the command's expert entry has a `passwordmode` starting
// with "Admin"; unknown commands get the device password.
QString ParameterSession::commandPassword(const QString& commandText) const
{
    const ConfigCommand* command =
        profilefields::findExpertCommand(loadedProfile.get(), profilefields::commandNameIn(commandText));
    if (command && isAdmin(command->passwordmode))
        return current.masterPassword;
    return current.devicePassword;
}

// The expert entry's `writetimeout` wins when set (a non-numeric text gives 0 through `toInt`);
// otherwise the store delay from the settings is used.
int ParameterSession::commandWriteTimeout(const QString& commandText) const
{
    const ConfigCommand* command =
        profilefields::findExpertCommand(loadedProfile.get(), profilefields::commandNameIn(commandText));
    if (command && !command->writetimeout.isEmpty())
        return command->writetimeout.toInt();
    return current.storeDelayMs;
}

void ParameterSession::queue(const QString& command, int timeoutMs, const QStringList& writtenKeys,
                             const QStringList& writtenValues)
{
    // The command is queued in every case; the written fields are recorded only when there are
    // some, for `onCommandFinished` to mark later.
    commandRunner.append(command, timeoutMs);
    if (!writtenKeys.isEmpty()) {
        writeKeys.insert(command, writtenKeys);
        writeValues.insert(command, writtenValues);
    }
}

// --- reads and writes ---

void ParameterSession::queueModeReads(const ConfigMode* mode, bool expert)
{
    // A null mode queues nothing; every item that is not a command is handled as a parameter.
    if (!mode)
        return;
    for (const ConfigPage* page : mode->pages) {
        for (const ConfigItem* item : page->items) {
            if (item->kind == ConfigItem::CommandKind) {
                const auto* command = static_cast<const ConfigCommand*>(item);
                // A command the profile marks as never read is not read here either.
                if (command->polldata == QLatin1String("false"))
                    continue;
                // In expert mode a command with no parameters has nothing to show, so it is not
                // read.
                if (expert && command->parameters.isEmpty())
                    continue;
                commandRunner.append(command->command, command->readtimeout.toInt());
                continue;
            }
            const auto* parameter = static_cast<const ConfigParameter*>(item);
            // Splitters and parameters without a read text are skipped; the rest are read with
            // their own timeout.
            if (parameter->type == QLatin1String("splitter") || parameter->read.isEmpty())
                continue;
            commandRunner.append(parameter->read, parameter->readtimeout.toInt());
        }
    }
}

void ParameterSession::readAll()
{
    if (!loadedProfile)
        return;
    // The version query goes first, ahead of every profile read.
    commandRunner.append(QStringLiteral("+TVER"));
    queueModeReads(loadedProfile->simple, false);
    // The wizard is read only when it has pages; the simple and expert modes rely on
    // `queueModeReads` handling null.
    if (loadedProfile->wizard && !loadedProfile->wizard->pages.isEmpty())
        queueModeReads(loadedProfile->wizard, false);
    queueModeReads(loadedProfile->expert, true);
    commandRunner.kick();
}

bool ParameterSession::readCommand(const QString& name)
{
    const ConfigCommand* command = findCommand(name);
    // Unknown commands and commands marked never to be read are refused without queueing anything.
    if (!command || command->polldata == QLatin1String("false"))
        return false;
    commandRunner.append(command->command, command->readtimeout.toInt());
    commandRunner.kick();
    return true;
}

// Builds one set command from a command's editable parameters with their current values, queues it
// with its written fields, and, when a read-back is named, queues a read behind it.
bool ParameterSession::writeCommand(const QString& name)
{
    const ConfigCommand* command = findCommand(name);
    if (!command)
        return false;
    bool master = false;
    QVector<commandwrites::ElementField> fields;
    QStringList written;
    QStringList writtenValues;
    QString firstReadSpec;
    // `k` counts every parameter, skipped ones included, so a fallback key gives the element's
    // place in the profile; for example, the third parameter is ",p3" even if the first is not
    // editable.
    for (int k = 0; k < command->parameters.size(); ++k) {
        const ConfigParameter* parameter = command->parameters.at(k);
        if (!profilefields::isEditableType(parameter->type))
            continue;
        // One admin parameter is enough to send the whole command with the master password.
        if (isAdmin(parameter->write) || isAdmin(parameter->passwordmode))
            master = true;
        const QString key =
            profilefields::fieldKey(*parameter, command->command + QStringLiteral(",p") + QString::number(k + 1));
        commandwrites::ElementField field;
        field.readSpec = parameter->read;
        field.readTimeout = parameter->readtimeout;
        field.writeTimeout = parameter->writetimeout;
        field.readOnly = parameter->readonly == QLatin1String("true");
        field.value = parameterValues.value(key);
        fields.append(field);
        // Read-only fields still go to `composeSetCommand`, but they are not recorded as written,
        // so neither the written marks nor the read-back check cover them.
        if (!field.readOnly) {
            written.append(key);
            writtenValues.append(field.value);
        }
        // The first parameter whose read text parses as a field spec supplies the read-back for
        // the whole command.
        if (firstReadSpec.isEmpty() && commandtext::parseFieldSpec(parameter->read).valid)
            firstReadSpec = parameter->read;
    }
    if (!master) {
        const ConfigCommand* expert = profilefields::findExpertCommand(loadedProfile.get(), command->command);
        master = expert && isAdmin(expert->passwordmode);
    }
    const QString password = master ? current.masterPassword : current.devicePassword;
    const commandwrites::SetCommand set = commandwrites::composeSetCommand(command->command, password, fields);
    // An empty text is how `composeSetCommand` refuses; the reason goes to the debug output, and
    // only a general line reaches the log.
    if (set.text.isEmpty()) {
        qDebug() << "Set refused for" << command->command << ":" << set.reason;
        emit logLine(
            text("Команда %1 не отправлена: значение содержит запятую или управляющий символ.").arg(command->command));
        return false;
    }
    queue(set.text, set.writeTimeout.toInt(), written, writtenValues);
    // The read-back is a read spec: it waits behind the write, where a bare name would be read first.
    if (!set.readBackName.isEmpty() && !firstReadSpec.isEmpty())
        commandRunner.append(firstReadSpec, set.readTimeout.toInt());
    commandRunner.kick();
    return true;
}

// --- saves ---

int ParameterSession::queueParameterWrites(const ConfigMode* mode)
{
    // Returns how many writes were queued. The password for each write comes from
    // `commandPassword`, resolved per command name.
    int queued = 0;
    const auto passwordFor = [this](const QString& name) { return commandPassword(name); };
    for (const profilefields::ModeParameter& p : profilefields::modeParameters(mode)) {
        if (p.command)
            continue; // command elements are written with their own command
        const ConfigParameter& parameter = *p.parameter;
        const QString value = parameterValues.value(p.key);
        // The plan compares the edited value with the tracker's last known value, so an unchanged
        // field can come back as Unchanged and is not sent.
        const QVector<commandwrites::FieldWrite> plan =
            commandwrites::planFieldWrites(parameter.write, value, parameterValues.trackerValue(p.key), passwordFor);
        for (const commandwrites::FieldWrite& write : plan) {
            switch (write.outcome) {
            case commandwrites::FieldWrite::Queue:
                // Each queued write carries its key and value, so a successful answer marks the
                // field written and adds it to `runWritten`.
                queue(write.text, parameter.writetimeout.toInt(), {p.key}, {value});
                ++queued;
                break;
            case commandwrites::FieldWrite::Unchanged:
                qDebug() << "skip command " << maskCommandPassword(write.text);
                break;
            case commandwrites::FieldWrite::NoSpec:
                break;
            case commandwrites::FieldWrite::Refused:
                emit logLine(text("Параметр %1 не записан: значение содержит запятую или управляющий символ.")
                                 .arg(parameter.description));
                break;
            }
        }
    }
    return queued;
}

void ParameterSession::queueFinalizeCommands()
{
    // Finalize commands exist only with export data that lists them; otherwise nothing is queued.
    if (!loadedProfile || !loadedProfile->hasExportData || !loadedProfile->exportData ||
        !loadedProfile->exportData->finalizeCommands)
        return;
    for (const ConfigCommand* finalize : qAsConst(*loadedProfile->exportData->finalizeCommands)) {
        const QString& line = finalize->command;
        // Only lines in answer form can be replayed; any other line is skipped without a log
        // entry.
        if (!line.startsWith(QLatin1String("+RESP:")))
            continue;
        const QString command = commandtext::replayCommand(line, commandPassword(line));
        if (command.isEmpty()) {
            qDebug() << "Finalize command refused:" << line;
            continue;
        }
        // Finalize commands are queued without written fields, so verification never reads them
        // back.
        queue(command, commandWriteTimeout(line));
    }
}

void ParameterSession::queueStoreCommand()
{
    // Built with the device password and queued with timeout 0; an empty result means the password
    // was refused and no save is queued.
    const QString command = commandtext::storeCommand(current.devicePassword);
    if (command.isEmpty()) {
        emit logLine(text("Пароль устройства содержит запятую или управляющий символ: сохранение не выполнено."));
        return;
    }
    queue(command, 0);
}

void ParameterSession::saveSimple()
{
    if (!loadedProfile)
        return;
    // Compares the queue length before and after the writes. The backup runs only when something
    // new was queued, and always before `kick`, so it holds the values read before the change. For
    // example, 2 pending before and 5 after takes a backup.
    commandRunner.beginOrderedRun(RunOutcome::Save);
    const int before = commandRunner.pending().size();
    queueParameterWrites(loadedProfile->simple);
    queueFinalizeCommands();
    if (commandRunner.pending().size() > before)
        backUpBeforeChange(); // nothing has left yet: the writes go once the runner is kicked
    // The store command is queued even when no field changed.
    queueStoreCommand();
    commandRunner.kick();
}

void ParameterSession::saveWizard(bool includeSimple)
{
    if (!loadedProfile)
        return;
    commandRunner.beginOrderedRun(RunOutcome::Save);
    const int before = commandRunner.pending().size();
    // `includeSimple` adds the simple mode's writes ahead of the wizard's, within the same ordered
    // run.
    if (includeSimple)
        queueParameterWrites(loadedProfile->simple);
    queueParameterWrites(loadedProfile->wizard);
    queueFinalizeCommands();
    if (commandRunner.pending().size() > before)
        backUpBeforeChange();
    queueStoreCommand();
    commandRunner.kick();
}

void ParameterSession::store()
{
    if (!loadedProfile)
        return;
    // Queues only the store command, as its own ordered run.
    commandRunner.beginOrderedRun(RunOutcome::Save);
    queueStoreCommand();
    commandRunner.kick();
}

// --- parameter files ---

bool ParameterSession::saveFile(const QString& path, QString* error)
{
    const auto fail = [this, error](const QString& reason) {
        emit logLine(reason);
        if (error)
            *error = reason;
        return false;
    };
    if (!loadedProfile)
        return fail(text("Не найден XML-файл."));
    QVector<velmora::ParamFileValue> values;
    // Only expert command elements whose `storedata` is "true" go into the file, each with its
    // read text, current value and description.
    for (const profilefields::ModeParameter& p : profilefields::modeParameters(loadedProfile->expert)) {
        if (!p.command || p.parameter->storedata != QLatin1String("true"))
            continue;
        values.append({p.parameter->read, parameterValues.value(p.key), p.parameter->description});
    }
    const velmora::ParamFileText file = velmora::composeParamFile(values);
    if (!file.error.isEmpty())
        return fail(file.error);

    const QString shortName = QFileInfo(path).fileName();
    const QByteArray bytes = velmora::encodeParamFile(file.text);
    // QSaveFile replaces the old file only once the new one is complete; the explicit flush makes a
    // failed write visible before commit() could put a short file in place.
    QSaveFile out(path);
    // Any failed step (open, a short write, flush, an error state, or commit) cancels the save;
    // the old file stays as it was, and the error text is taken before the cancel.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush() ||
        out.error() != QFileDevice::NoError || !out.commit()) {
        const QString reason = out.errorString();
        out.cancelWriting();
        return fail(text("Файл: ") + shortName + text(" не сохранен: ") + reason);
    }
    emit logLine(text("Файл: ") + shortName + text(" сохранен."));
    return true;
}

ParamFileLoad ParameterSession::loadFile(const QString& path)
{
    // A file that cannot be opened returns with `opened` false and logs nothing; the caller must
    // check the flag.
    ParamFileLoad load;
    load.fileName = QFileInfo(path).fileName();
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return load;
    load.opened = true;
    load.lines = velmora::decodeParamFileLines(in.readAll());
    in.close();
    for (const QString& line : qAsConst(load.lines)) {
        // Every decoded line updates the values, including lines that will not be sent.
        parameterValues.applyAnswer(line, ParameterValues::LineSource::File);
        if (!line.startsWith(QLatin1String("+RESP:")))
            continue;
        // Only the expert commands whose values a file carries go back to the tracker: a line of any
        // other command (a reset, a password change) is not sent.
        const QString name = profilefields::commandNameIn(line);
        if (profilefields::isStoredExpertCommand(loadedProfile.get(), name)) {
            load.sendable.append(line);
        } else {
            ++load.skippedLines;
            // `skippedLines` counts every refused line, while `skippedCommands` lists each command
            // name only once.
            if (!load.skippedCommands.contains(name))
                load.skippedCommands.append(name);
        }
    }
    emit logLine(text("Файл: ") + load.fileName + text(" загружен."));
    if (!load.skippedCommands.isEmpty())
        emit logLine(QCoreApplication::translate("ParameterSession", "Не будут отправлены строки файла с командами: ") +
                     load.skippedCommands.join(QStringLiteral(", ")));
    return load;
}

int ParameterSession::sendFile(const ParamFileLoad& file)
{
    if (!loadedProfile)
        return 0;
    // The backup runs before the ordered run begins, and only when there is something to send.
    if (!file.sendable.isEmpty())
        backUpBeforeChange();
    commandRunner.beginOrderedRun(RunOutcome::Import);
    int queued = 0;
    for (const QString& line : file.sendable) {
        const QString command = commandtext::replayCommand(line, commandPassword(line));
        if (command.isEmpty()) {
            emit logLine(text("Строка файла не отправлена: ") + maskAnswerSecrets(line));
            continue;
        }
        // The fields the line carries (an empty one was not stored and is not written).
        QStringList written;
        QStringList writtenValues;
        const commandtext::Answer answer = commandtext::parseAnswer(line);
        // A key is built as the answer key, ",p" and the field position; a field joins the written
        // list only when it is non-empty and the profile knows the key.
        for (int position = 1; position < answer.fields.size(); ++position) {
            const QString key = answer.key + QStringLiteral(",p") + QString::number(position);
            if (!answer.fields.at(position).isEmpty() && parameterValues.contains(key)) {
                written.append(key);
                writtenValues.append(answer.fields.at(position));
            }
        }
        queue(command, commandWriteTimeout(line), written, writtenValues);
        ++queued;
    }
    // Finalize commands follow the file's lines within the same run.
    queueFinalizeCommands();
    commandRunner.kick();
    return queued;
}

// --- sensors ---

void ParameterSession::requestSensors()
{
    if (!loadedProfile)
        return;
    // The report mode follows the active link: the relay gets its own mode, and serial and USB get
    // the local one.
    const int mode = linkSet.active() == LinkKind::Relay ? sensorModeRelay : sensorModeLocal;
    commandRunner.append(velmora::sensorModeCommand(current.devicePassword, mode));
    commandRunner.kick();
}

void ParameterSession::stopSensors()
{
    if (!loadedProfile)
        return;
    commandRunner.append(velmora::sensorModeCommand(current.devicePassword, sensorModeOff));
    commandRunner.kick();
}

// --- comparison, verification, backups ---

bool ParameterSession::readParamFile(const QString& path, QStringList* lines)
{
    // Fails only when the file cannot be opened; `lines` may be null when the caller only checks
    // that it opens.
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    if (lines)
        *lines = velmora::decodeParamFileLines(in.readAll());
    return true;
}

paramcompare::Comparison ParameterSession::compareWithFile(const QStringList& fileLines) const
{
    const paramcompare::FieldCatalog catalog(loadedProfile.get());
    // The current values come from `readValue`, so the comparison sees what was actually read from
    // the tracker.
    return paramcompare::compareWithValues(catalog, fileLines, [this](const QString& key, QString* value) {
        return parameterValues.readValue(key, value);
    });
}

int ParameterSession::writeChosen(const paramcompare::Comparison& comparison, const QStringList& chosenKeys)
{
    if (!loadedProfile)
        return 0;
    const paramcompare::FieldCatalog catalog(loadedProfile.get());
    const QStringList lines = paramcompare::chosenLines(catalog, comparison, chosenKeys);
    // An empty choice takes no backup and starts no run.
    if (lines.isEmpty())
        return 0;
    backUpBeforeChange();
    commandRunner.beginOrderedRun(RunOutcome::Compare);
    int queued = 0;
    for (const QString& line : lines) {
        const QString command = commandtext::replayCommand(line, commandPassword(line));
        if (command.isEmpty()) {
            emit logLine(text("Строка файла не отправлена: ") + maskAnswerSecrets(line));
            continue;
        }
        QStringList written;
        QStringList writtenValues;
        const commandtext::Answer answer = commandtext::parseAnswer(line);
        for (int position = 1; position < answer.fields.size(); ++position) {
            const QString& value = answer.fields.at(position);
            if (value.isEmpty())
                continue;
            const QString key = answer.key + QStringLiteral(",p") + QString::number(position);
            written.append(key);
            writtenValues.append(value);
            // The chosen values also go straight into the session's values, so the display shows
            // them before the tracker answers.
            parameterValues.setValue(key, value);
        }
        queue(command, commandWriteTimeout(line), written, writtenValues);
        ++queued;
    }
    // The store command is added only when at least one line was queued, but the runner is kicked
    // in any case.
    if (queued > 0)
        queueStoreCommand();
    commandRunner.kick();
    return queued;
}

void ParameterSession::onRunEnded(const RunOutcome& outcome)
{
    // While verifying, the run that ends is the read-back itself; its outcome only closes the
    // check on the held write outcome.
    if (verifying) {
        finishVerification(outcome);
        return;
    }
    const bool wrote = outcome.kind != RunOutcome::Plain && !runWritten.isEmpty();
    // Verification is skipped for plain runs, runs that wrote nothing, cancelled runs, a disabled
    // `verifyStore` or a link no longer Connected; the outcome then passes straight to clients.
    if (!wrote || !current.verifyStore || outcome.cancelled || sessionState != SessionState::Connected) {
        runWritten.clear();
        emit runEnded(outcome);
        return;
    }
    startVerification(outcome);
}

// Holds the write run's outcome back, splits the written fields into readable and unreadable ones,
// and queues one read per command concerned.
void ParameterSession::startVerification(const RunOutcome& outcome)
{
    heldOutcome = outcome;
    verifyFields.clear();
    verifyAnswers.clear();
    QStringList commands;
    for (const WrittenField& field : qAsConst(runWritten)) {
        if (!readableKeys.contains(field.key)) {
            heldOutcome.verification.unreadable.append(field.key);
            continue;
        }
        verifyFields.append(field);
        // The command name is the key's first five characters; for example, a key such as
        // "+SDAD,p2" is read back with "+SDAD". Each command is queued once, however many fields
        // it has.
        const QString command = field.key.left(5);
        if (!commands.contains(command))
            commands.append(command);
    }
    runWritten.clear();
    // With nothing readable, the held outcome, unreadable list included, is emitted at once and no
    // read-back runs.
    if (commands.isEmpty()) {
        const RunOutcome done = heldOutcome;
        heldOutcome = RunOutcome();
        emit runEnded(done);
        return;
    }
    verifying = true;
    for (const QString& name : qAsConst(commands)) {
        const ConfigCommand* command = findCommand(name);
        // A command the profile does not know is read with timeout 0.
        commandRunner.append(name, command ? command->readtimeout.toInt() : 0);
    }
    // This runs inside the runner's report of the run's end: the reads leave from the event loop.
    QTimer::singleShot(0, &commandRunner, &CommandRunner::kick);
}

// Compares each written field with its read-back. A field with no answer, or one whose value
// cannot be found, counts as unanswered and is not checked. An equal value counts as checked with
// no mismatch, and a different value is checked and recorded. For example, three fields, one
// unanswered and one different, give checked 2 and two mismatches.
void ParameterSession::finishVerification(const RunOutcome& readBack)
{
    verifying = false;
    RunOutcome outcome = heldOutcome;
    heldOutcome = RunOutcome();
    StoreVerification& verification = outcome.verification;
    for (const WrittenField& field : qAsConst(verifyFields)) {
        const QString line = verifyAnswers.value(field.key.left(5));
        FieldMismatch mismatch;
        mismatch.key = field.key;
        mismatch.written = field.value;
        QString value;
        if (line.isEmpty() || !commandtext::fieldForReadSpec(commandtext::parseAnswer(line), field.key, &value)) {
            mismatch.answered = false;
        } else {
            ++verification.checked;
            if (value == field.value)
                continue;
            mismatch.readBack = value;
        }
        mismatch.caption = captionOf(field.key);
        verification.mismatches.append(mismatch);
    }
    verifyFields.clear();
    verifyAnswers.clear();
    if (!verification.mismatches.isEmpty()) {
        verification.state = StoreVerification::Mismatched;
        for (const FieldMismatch& m : qAsConst(verification.mismatches)) {
            emit logLine(text("Не совпадает после записи: %1 (%2): записано \"%3\", прочитано \"%4\"")
                             .arg(m.caption, m.key, m.written, m.answered ? m.readBack : text("нет ответа")));
        }
    } else if (!readBack.cancelled && verification.checked > 0) {
        verification.state = StoreVerification::Verified;
        emit logLine(text("Записанные значения проверены."));
    }
    emit runEnded(outcome);
}

// Returns the description of the first parameter with this key, searching expert, simple, then
// wizard; empty when none matches.
QString ParameterSession::captionOf(const QString& key) const
{
    if (!loadedProfile)
        return QString();
    for (const ConfigMode* mode : {loadedProfile->expert, loadedProfile->simple, loadedProfile->wizard}) {
        for (const profilefields::ModeParameter& p : profilefields::modeParameters(mode)) {
            if (p.key == key)
                return p.parameter->description;
        }
    }
    return QString();
}

QString ParameterSession::trackerIdentity() const
{
    // A command element marked `identity` "true" whose value was read and is not blank wins,
    // trimmed.
    if (loadedProfile) {
        for (const ConfigMode* mode : {loadedProfile->expert, loadedProfile->simple, loadedProfile->wizard}) {
            for (const profilefields::ModeParameter& p : profilefields::modeParameters(mode)) {
                QString value;
                if (p.command && p.command->identity == QLatin1String("true") &&
                    parameterValues.readValue(p.key, &value) && !value.trimmed().isEmpty())
                    return value.trimmed();
            }
        }
    }
    // Without such a value the link names the tracker: the port name, the HID serial number, or
    // tracker id and relay host joined by '@'.
    switch (connectedKind) {
    case LinkKind::Serial:
        return connectedSettings.portName;
    case LinkKind::Hid:
        return connectedSettings.hidSerialNumber;
    case LinkKind::Relay:
        return connectedSettings.trackerId + QLatin1Char('@') + connectedSettings.relayHost;
    }
    return QString();
}

// Returns the backup's path, or an empty string with the reason in `*error`; unlike the other
// failure paths, it logs nothing itself.
QString ParameterSession::backUp(QString* error)
{
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return QString();
    };
    if (!loadedProfile)
        return fail(text("Не найден XML-файл."));
    if (current.backupFolder.isEmpty())
        return fail(text("не задана папка резервных копий"));
    QVector<velmora::ParamFileValue> values;
    bool anyRead = false;
    // Fields never read are written empty. At least one field must have been read, or no backup is
    // made.
    for (const profilefields::ModeParameter& p : profilefields::modeParameters(loadedProfile->expert)) {
        if (!p.command || p.parameter->storedata != QLatin1String("true"))
            continue;
        QString value;
        if (parameterValues.readValue(p.key, &value))
            anyRead = true;
        else
            value.clear(); // never read: an empty field, which a restore leaves alone
        values.append({p.parameter->read, value, p.parameter->description});
    }
    if (!anyRead)
        return fail(text("значения ещё не считаны"));
    const velmora::ParamFileText file = velmora::composeParamFile(values);
    if (!file.error.isEmpty())
        return fail(file.error);
    QString reason;
    // The file name is derived from the tracker's identity and the current time.
    const QString path =
        backups::writeBackup(current.backupFolder, trackerIdentity(), file.text, QDateTime::currentDateTime(), &reason);
    if (path.isEmpty())
        return fail(reason);
    return path;
}

void ParameterSession::backUpBeforeChange()
{
    // Without a backup folder nothing happens and nothing is logged; a failed backup is logged but
    // never stops the change that follows.
    if (current.backupFolder.isEmpty())
        return;
    QString error;
    const QString path = backUp(&error);
    if (path.isEmpty()) {
        emit logLine(text("Резервная копия не записана: ") + error);
        return;
    }
    emit logLine(text("Резервная копия: ") + QFileInfo(path).fileName());
    emit backupWritten(path);
}

QVector<backups::BackupFile> ParameterSession::trackerBackups() const
{
    // Without a backup folder the list is empty; otherwise only this tracker's backups are listed.
    if (current.backupFolder.isEmpty())
        return {};
    return backups::listBackups(current.backupFolder, trackerIdentity());
}
