/*
 * Interprets the tracker's AT commands against a per-command store of fields and table rows, built
 * from the model in the constructor. handle() takes mutex_, records the command, and lets
 * handleLocked() produce the Reply. takeFaultLocked() then attaches the first queued fault whose
 * match the command contains. Helpers named *Locked expect mutex_ to be held. The observer and
 * saveState() run only after the lock is released, since saveState() locks mutex_ itself and
 * std::mutex is not recursive. The store can be loaded from and saved to a state file of "+RESP:"
 * lines, and nextSensorBlocks() advances one shared tick for all sensor layouts.
 */
#include "tools/trackersim/trackerdevice.h"

#include "profile/qtcompat.h"
#include "tools/trackersim/sensorblock.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <chrono>

namespace trackersim
{

namespace
{

const QLatin1String respPrefix("+RESP:");

QByteArray respLine(const QString& name4, const QStringList& fields)
{
    // E.g. ("ABCD", {"1", "2"}) gives "+RESP:ABCD,1,2"; an empty list gives "+RESP:ABCD".
    QString line = respPrefix + name4;
    for (const QString& f : fields)
        line += QLatin1Char(',') + f;
    return line.toUtf8();
}

QByteArray errorLine(const QString& name4, const char* reason)
{
    return respLine(name4, {QStringLiteral("ERROR"), QLatin1String(reason)});
}

} // namespace

const char* faultName(Fault fault)
{
    switch (fault) {
    case Fault::DropAnswer:
        return "drop";
    case Fault::DelayAnswer:
        return "delay";
    case Fault::Garbage:
        return "garbage";
    case Fault::OtherCommandLine:
        return "other";
    case Fault::SplitLine:
        return "split";
    case Fault::CloseLink:
        return "close";
    case Fault::RowsOnly:
        return "rowsonly";
    }
    // Only reached for a value outside the enumerators, which yields an empty name.
    return "";
}

std::optional<Fault> faultFromName(const QString& name)
{
    // Tries all seven faults by name; an unknown name gives nullopt.
    for (Fault f : {Fault::DropAnswer, Fault::DelayAnswer, Fault::Garbage, Fault::OtherCommandLine, Fault::SplitLine,
                    Fault::CloseLink, Fault::RowsOnly}) {
        if (name == QLatin1String(faultName(f)))
            return f;
    }
    return std::nullopt;
}

TrackerDevice::TrackerDevice(const DeviceModel& model) : model_(model)
{
    for (const CommandSpec& spec : model_.commands) {
        Entry e;
        e.spec = spec;
        e.fields = spec.defaults;
        if (spec.table) {
            // A table has at least one column even when the spec says zero.
            const int columns = qMax(1, spec.tableColumns);
            for (int r = 0; r < spec.tableRowCount; ++r) {
                QStringList row;
                for (int c = 0; c < columns; ++c)
                    row << (c == 0 ? QString::number(r + 1) : QStringLiteral("%1.%2").arg(r + 1).arg(c));
                e.rows.append(row);
            }
        }
        entries_.append(e);
    }
    versionFields_ = QStringLiteral("1.0.3,VT-SIM rev.B,01.12.2026"); // firmware, hardware, build date
}

// --- settings ---

void TrackerDevice::setPassword(const QString& password)
{
    std::lock_guard<std::mutex> lock(mutex_);
    password_ = password;
}

void TrackerDevice::setMasterPassword(const QString& password)
{
    std::lock_guard<std::mutex> lock(mutex_);
    masterPassword_ = password;
}

void TrackerDevice::setLatencyMs(int ms)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Negative latency is clamped to 0; the sensor interval below is clamped to at least 1 ms, and
    // the delays further down to 0 or more.
    latencyMs_ = qMax(0, ms);
}

int TrackerDevice::latencyMs() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return latencyMs_;
}

void TrackerDevice::setSensorIntervalMs(int ms)
{
    std::lock_guard<std::mutex> lock(mutex_);
    sensorIntervalMs_ = qMax(1, ms);
}

int TrackerDevice::sensorIntervalMs() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sensorIntervalMs_;
}

void TrackerDevice::setVersionFields(const QString& fields)
{
    std::lock_guard<std::mutex> lock(mutex_);
    versionFields_ = fields;
}

void TrackerDevice::setFaultDelayMs(int ms)
{
    std::lock_guard<std::mutex> lock(mutex_);
    faultDelayMs_ = qMax(0, ms);
}

int TrackerDevice::faultDelayMs() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return faultDelayMs_;
}

void TrackerDevice::setSplitGapMs(int ms)
{
    std::lock_guard<std::mutex> lock(mutex_);
    splitGapMs_ = qMax(0, ms);
}

int TrackerDevice::splitGapMs() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return splitGapMs_;
}

// --- store ---

TrackerDevice::Entry* TrackerDevice::findLocked(const QString& name)
{
    // Linear search by the full name with its '+'. entries_ is only filled in the constructor, so
    // returned pointers stay valid.
    for (Entry& e : entries_) {
        if (e.spec.name == name)
            return &e;
    }
    return nullptr;
}

const TrackerDevice::Entry* TrackerDevice::findLocked(const QString& name) const
{
    for (const Entry& e : entries_) {
        if (e.spec.name == name)
            return &e;
    }
    return nullptr;
}

QStringList TrackerDevice::commandNames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    QStringList names;
    for (const Entry& e : entries_)
        names << e.spec.name;
    return names;
}

bool TrackerDevice::hasCommand(const QString& name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return findLocked(name) != nullptr;
}

QStringList TrackerDevice::fields(const QString& name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Entry* e = findLocked(name);
    return e ? e->fields : QStringList();
}

bool TrackerDevice::setField(const QString& name, int position, const QString& value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Entry* e = findLocked(name);
    // Positions start at 1; 0 or less is rejected.
    if (!e || position < 1)
        return false;
    // Pads with empty fields; e.g. position 4 on two fields appends two empty ones, then sets the
    // fourth.
    while (e->fields.size() < position)
        e->fields.append(QString());
    e->fields[position - 1] = value;
    return true;
}

bool TrackerDevice::setFields(const QString& name, const QStringList& fields)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Entry* e = findLocked(name);
    if (!e)
        return false;
    e->fields = fields;
    return true;
}

QList<QStringList> TrackerDevice::tableRows(const QString& name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Entry* e = findLocked(name);
    return e ? e->rows : QList<QStringList>();
}

bool TrackerDevice::setTableRows(const QString& name, const QList<QStringList>& rows)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Entry* e = findLocked(name);
    if (!e)
        return false;
    // Any command can be given rows, which makes it a table; at most 100 rows are kept.
    e->spec.table = true;
    e->rows = rows.mid(0, 100);
    return true;
}

int TrackerDevice::saveCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return saveCount_;
}

// --- state file ---

void TrackerDevice::setStateFile(const QString& path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    stateFile_ = path;
}

bool TrackerDevice::loadState(QString* error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // No path, or no file yet, counts as success and leaves the store as built.
    if (stateFile_.isEmpty() || !QFile::exists(stateFile_))
        return true;
    QFile file(stateFile_);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(stateFile_, file.errorString());
        return false;
    }
    QTextStream in(&file);
    velmora::qtcompat::setUtf8(in);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // Skips lines that are not "+RESP:" followed by at least a four-letter name.
        if (!line.startsWith(respPrefix) || line.size() < respPrefix.size() + 4)
            continue;
        QStringList parts = line.mid(respPrefix.size()).split(QLatin1Char(','));
        // E.g. "+RESP:ABCD,1,2" gives parts {"ABCD", "1", "2"}, so "+ABCD" gets fields {"1", "2"};
        // names unknown to the model are ignored.
        Entry* e = findLocked(QLatin1Char('+') + parts.takeFirst());
        if (e)
            e->fields = parts;
    }
    return true;
}

bool TrackerDevice::saveState(QString* error) const
{
    QString path;
    QByteArray text;
    {
        // The path and text are copied under the lock, and the file is written after release so
        // handle() callers are not held during I/O.
        std::lock_guard<std::mutex> lock(mutex_);
        path = stateFile_;
        for (const Entry& e : entries_)
            text += respLine(e.spec.name.mid(1), e.fields) + '\n';
    }
    if (path.isEmpty())
        return true;
    QSaveFile file(path);
    // QSaveFile only replaces the target on commit(), so a failed write leaves the previous state
    // file unchanged.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// --- received commands ---

void TrackerDevice::recordLocked(const QString& command)
{
    receivedCommands_.append(command);
    // Wakes waitForCommands() callers so they can recheck the count.
    received_.notify_all();
}

QStringList TrackerDevice::receivedCommands() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return receivedCommands_;
}

void TrackerDevice::clearReceivedCommands()
{
    std::lock_guard<std::mutex> lock(mutex_);
    receivedCommands_.clear();
}

bool TrackerDevice::waitForCommands(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate guards against spurious wake-ups; the result is false on time-out with fewer
    // than count commands recorded since the last clear.
    return received_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return receivedCommands_.size() >= count; });
}

void TrackerDevice::setCommandObserver(std::function<void(const QString&)> observer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    observer_ = std::move(observer);
}

void TrackerDevice::noteIgnored(const QString& command)
{
    // Copied under the lock and called after release, so an observer may call back into the device
    // without deadlocking.
    std::function<void(const QString&)> observer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        recordLocked(command);
        observer = observer_;
    }
    if (observer)
        observer(maskPassword(command) + QStringLiteral(" (ignored: no session)"));
}

void TrackerDevice::noteRefusedFrame(Transport transport, const QString& reason)
{
    // Indexed in Transport's order: Serial, Relay, Hid.
    static const char* const names[] = {"serial", "relay", "hid"};
    const QString entry = QLatin1String(names[int(transport)]) + QStringLiteral(": ") + reason;
    std::function<void(const QString&)> observer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++refusedFrames_;
        refusedReasons_.append(entry);
        // Only the newest 100 reasons are kept; refusedFrames_ still counts every refused frame.
        if (refusedReasons_.size() > 100)
            refusedReasons_.removeFirst();
        observer = observer_;
    }
    if (observer)
        observer(QStringLiteral("refused frame (") + entry + QLatin1Char(')'));
}

int TrackerDevice::refusedFrames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return refusedFrames_;
}

QStringList TrackerDevice::refusedFrameReasons() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return refusedReasons_;
}

QString TrackerDevice::maskPassword(const QString& command)
{
    const int eq = command.indexOf(QLatin1Char('='));
    // Non-AT text such as the init code, commands without '=', and reads "=?" pass through
    // unchanged.
    if (!command.startsWith(QLatin1String("AT")) || eq < 0 || command.mid(eq + 1) == QLatin1String("?"))
        return command;
    const int comma = command.indexOf(QLatin1Char(','), eq);
    // Masks from '=' to the first comma; e.g. "AT+ABCD=7395,1,2" becomes "AT+ABCD=****,1,2".
    return command.left(eq + 1) + QStringLiteral("****") + (comma < 0 ? QString() : command.mid(comma));
}

// --- faults ---

void TrackerDevice::injectFault(Fault fault, int times, const QString& match)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A request for zero or fewer times is dropped.
    if (times > 0)
        faults_.append(FaultRequest{fault, times, match});
}

void TrackerDevice::clearFaults()
{
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
}

int TrackerDevice::pendingFaults() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const FaultRequest& f : faults_)
        n += f.times;
    return n;
}

std::optional<Fault> TrackerDevice::takeFaultLocked(const QString& command)
{
    // The first request in injection order wins; an empty match matches every command. Each use
    // decrements times, and the request is removed when times reaches zero.
    for (int i = 0; i < faults_.size(); ++i) {
        FaultRequest& f = faults_[i];
        if (!f.match.isEmpty() && !command.contains(f.match))
            continue;
        const Fault fault = f.fault;
        if (--f.times <= 0)
            faults_.removeAt(i);
        return fault;
    }
    return std::nullopt;
}

// --- the protocol ---

QByteArray TrackerDevice::answerLocked(const Entry& entry) const
{
    // A command with no fields answers "+RESP:NAME,OK".
    if (entry.fields.isEmpty())
        return respLine(entry.spec.name.mid(1), {QStringLiteral("OK")});
    return respLine(entry.spec.name.mid(1), entry.fields);
}

Reply TrackerDevice::handle(const QString& command, Transport transport)
{
    Reply reply;
    std::function<void(const QString&)> observer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before interpretation, so waiters also see commands that end in an error.
        recordLocked(command);
        reply = handleLocked(command, transport);
        // Chosen after the store change, so a fault only alters what is sent, not what was stored.
        reply.fault = takeFaultLocked(command);
        if (reply.fault == Fault::OtherCommandLine) {
            // The answer of the first entry with a different name is used. Without one, the
            // version fields are sent under TVER, or under SAVE when the command itself is TVER.
            const QString own = command.mid(3, 4);
            for (const Entry& e : entries_) {
                if (e.spec.name.mid(1) != own) {
                    reply.otherLine = answerLocked(e);
                    break;
                }
            }
            if (reply.otherLine.isEmpty())
                reply.otherLine =
                    respLine(own == QLatin1String("TVER") ? QStringLiteral("SAVE") : QStringLiteral("TVER"),
                             versionFields_.split(QLatin1Char(',')));
        }
        observer = observer_;
    }
    // Saved after the lock is released. On failure the answer becomes a SAVE STORAGE error, but
    // committed stays set.
    if (reply.committed) {
        QString error;
        if (!saveState(&error)) {
            reply.lines = {errorLine(QStringLiteral("SAVE"), "STORAGE")};
            if (observer)
                observer(error);
        }
    }
    if (observer)
        observer(maskPassword(command));
    return reply;
}

Reply TrackerDevice::handleLocked(const QString& command, Transport transport)
{
    Q_UNUSED(transport);
    Reply reply;
    // Only the exact init code opens a session, and it needs no password.
    if (command == QLatin1String(initCode)) {
        reply.lines << QByteArrayLiteral("VT-SIM configuration>");
        reply.openSession = true;
        return reply;
    }
    // Any other text that is not "AT+" gets a bare "ERROR".
    if (!command.startsWith(QLatin1String("AT+"))) {
        reply.lines << QByteArrayLiteral("ERROR");
        return reply;
    }
    const QString name4 = command.mid(3, 4);
    // The fifth character after "AT+" must be '='; e.g. "AT+ABCD" or "AT+ABCD?" gives
    // "+RESP:ABCD,ERROR,FORMAT".
    if (command.size() < 8 || command.at(7) != QLatin1Char('=')) {
        reply.lines << errorLine(name4, "FORMAT");
        return reply;
    }
    const QString argument = command.mid(8);
    const bool isRead = argument == QLatin1String("?");
    QStringList values = argument.split(QLatin1Char(','));
    // The first value is the password; for a read it is "?" and no values remain.
    const QString password = values.takeFirst();

    // Commands every tracker knows, whatever its profile.
    if (name4 == QLatin1String("TVER")) {
        // Version reads and writes alike are answered without any password check.
        reply.lines << respLine(name4, versionFields_.split(QLatin1Char(',')));
        return reply;
    }
    if (name4 == QLatin1String("SAVE") || name4 == QLatin1String("TEXT") || name4 == QLatin1String("SDAD")) {
        // SAVE and TEXT cannot be read; SDAD can, and reads need no password.
        if (isRead && name4 != QLatin1String("SDAD")) {
            reply.lines << errorLine(name4, "COMMAND");
            return reply;
        }
        if (!isRead && password != password_ && password != masterPassword_) {
            reply.lines << errorLine(name4, "ERROR_PASSWORD");
            return reply;
        }
        if (name4 == QLatin1String("SAVE")) {
            ++saveCount_;
            reply.committed = true;
            reply.lines << respLine(name4, {QStringLiteral("OK")});
        } else if (name4 == QLatin1String("TEXT")) {
            reply.endSession = true;
            reply.lines << respLine(name4, {QStringLiteral("OK")});
        } else {
            // "AT+SDAD=" + password + ",," + mode + ",,,,,,": mode 0 stops the blocks, any other starts them.
            if (!isRead) {
                bool ok = false;
                // values has lost the password, so index 1 is the mode: "AT+SDAD=7395,,1,,,,,,"
                // gives mode 1. A non-number keeps -1, which leaves the blocks unchanged.
                const int mode = values.value(1).toInt(&ok);
                reply.sensorMode = ok ? mode : -1;
            }
            // A read answers with one empty field; a write echoes the values after the password.
            reply.lines << respLine(name4, isRead ? QStringList{QString()} : values);
        }
        return reply;
    }

    Entry* entry = findLocked(QLatin1Char('+') + name4);
    if (!entry) {
        reply.lines << errorLine(name4, "COMMAND");
        return reply;
    }
    if (isRead) {
        for (int r = 0; r < entry->rows.size(); ++r) {
            // Rows are numbered from 0 with two digits: "#00+RESP:ABCD,...", then the plain answer
            // follows last.
            const QByteArray prefix = QStringLiteral("#%1").arg(r, 2, 10, QLatin1Char('0')).toLatin1();
            reply.lines << prefix + respLine(name4, entry->rows.at(r));
        }
        reply.lines << answerLocked(*entry);
        return reply;
    }
    const bool passwordOk =
        entry->spec.admin ? password == masterPassword_ : (password == password_ || password == masterPassword_);
    if (!passwordOk) {
        reply.lines << errorLine(name4, "ERROR_PASSWORD");
        return reply;
    }
    // The answer shows every written field as taken, also the ones this tracker silently keeps.
    Entry answered = *entry;
    for (int i = 0; i < values.size(); ++i) {
        // An empty value keeps the stored field, both in the store and in the answer.
        if (values.at(i).isEmpty())
            continue; // an empty field keeps the stored value
        while (answered.fields.size() <= i)
            answered.fields.append(QString());
        answered.fields[i] = values.at(i);
        // Kept fields show the new value in the answer while the store keeps the old one; keys
        // look like "+ABCD,p2".
        if (keptFields_.contains(entry->spec.name + QStringLiteral(",p") + QString::number(i + 1)))
            continue;
        while (entry->fields.size() <= i)
            entry->fields.append(QString());
        entry->fields[i] = values.at(i);
    }
    reply.lines << answerLocked(answered);
    return reply;
}

void TrackerDevice::keepFieldSilently(const QString& name, int position)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const QString key = name + QStringLiteral(",p") + QString::number(position);
    // Adding the same field twice stores the key once.
    if (!keptFields_.contains(key))
        keptFields_.append(key);
}

void TrackerDevice::clearKeptFields()
{
    std::lock_guard<std::mutex> lock(mutex_);
    keptFields_.clear();
}

QList<QByteArray> TrackerDevice::nextSensorBlocks()
{
    std::lock_guard<std::mutex> lock(mutex_);
    QList<QByteArray> blocks;
    for (const SensorLayout& layout : model_.sensorLayouts)
        blocks << buildSensorBlock(layout, sensorTick_);
    ++sensorTick_;
    return blocks;
}

bool TrackerDevice::hasSensorLayouts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return !model_.sensorLayouts.isEmpty();
}

} // namespace trackersim
