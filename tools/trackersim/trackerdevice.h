#pragma once
// The simulated tracker's command interpreter, shared by the serial, relay and HID front ends.
//
// It keeps one store of fields per command (initialised from the model's defaults, in field order),
// answers the AT commands, records every command it receives in order, and hands out the faults that
// tests ask for. Every member is thread-safe: the front ends call handle() from their own threads while
// a test reads and sets the store from its thread.

#include "tools/trackersim/devicemodel.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace trackersim
{

enum class Transport { Serial, Relay, Hid };

// Faults a front end applies to the answer of one command.
enum class Fault {
    DropAnswer,       // no answer at all
    DelayAnswer,      // the answer comes faultDelayMs() late (past the host's time-out)
    Garbage,          // a line of junk bytes instead of the answer
    OtherCommandLine, // the answer line of another command instead of the answer
    SplitLine,        // each line goes out in several writes (HID: several reports)
    CloseLink,        // rows and half the answer, then the link dies (pty closed, TCP reset, HID read error)
    RowsOnly,         // the table rows go out, the answer line does not
};
const char* faultName(Fault fault);
// "drop", "delay", "garbage", "other", "split", "close", "rowsonly"
std::optional<Fault> faultFromName(const QString& name);

struct Reply {
    QList<QByteArray> lines;    // table rows, then the answer; without line terminator
    bool openSession = false;   // the initialisation code was received
    bool endSession = false;    // "AT+TEXT=" with the right password
    bool committed = false;     // "AT+SAVE=" with the right password
    int sensorMode = -1;        // -1 unchanged, 0 stop the sensor blocks, other: start them
    std::optional<Fault> fault; // to apply to these lines
    QByteArray otherLine;       // for Fault::OtherCommandLine
};

class TrackerDevice
{
public:
    static constexpr const char* initCode = "5184072";

    explicit TrackerDevice(const DeviceModel& model = {});

    // --- settings (defaults: passwords "7395", no latency, sensor blocks every 1000 ms) ---
    void setPassword(const QString& password);
    void setMasterPassword(const QString& password);
    void setLatencyMs(int ms);
    int latencyMs() const;
    void setSensorIntervalMs(int ms);
    int sensorIntervalMs() const;
    // What "AT+TVER=?" answers after "+RESP:TVER,"; default "1.0.3,VT-SIM rev.B,01.12.2026".
    void setVersionFields(const QString& fields);
    void setFaultDelayMs(int ms); // default 5000
    int faultDelayMs() const;
    void setSplitGapMs(int ms); // pause between the pieces of a split line, default 20
    int splitGapMs() const;

    // --- store ---
    QStringList commandNames() const; // "+ABCD", in model order
    bool hasCommand(const QString& name) const;
    QStringList fields(const QString& name) const;                          // empty for an unknown command
    bool setField(const QString& name, int position, const QString& value); // position 1 = field 1
    bool setFields(const QString& name, const QStringList& fields);
    QList<QStringList> tableRows(const QString& name) const;
    bool setTableRows(const QString& name, const QList<QStringList>& rows);
    int saveCount() const; // "AT+SAVE=" with the right password so far

    // State file: written on every accepted "AT+SAVE=", one answer-form line per command.
    void setStateFile(const QString& path);
    bool loadState(QString* error = nullptr); // missing file: true, store unchanged
    bool saveState(QString* error = nullptr) const;

    // --- what the device received (raw command texts, passwords included; never logged by us) ---
    QStringList receivedCommands() const;
    void clearReceivedCommands();
    // Waits (bounded) until at least count commands have been received since the last clear.
    bool waitForCommands(int count, int timeoutMs) const;
    // Called after each received command with the password masked (for the program's trace).
    void setCommandObserver(std::function<void(const QString& masked)> observer);

    // --- faults: the next `times` commands whose text contains `match` (all when empty) ---
    void injectFault(Fault fault, int times = 1, const QString& match = {});
    void clearFaults();
    int pendingFaults() const;
    // A field the tracker silently refuses to keep: a write is accepted and answered as if the field took
    // the new value, but the store keeps the old one, which the next read shows. Position 1 = field 1.
    void keepFieldSilently(const QString& name, int position);
    void clearKeptFields();

    // --- the protocol ---
    // Answers one command text (no framing). Called by the front ends.
    Reply handle(const QString& command, Transport transport);
    // Records a command that the front end did not pass on (serial, outside a session).
    void noteIgnored(const QString& command);

    // --- frames refused for their framing (never interpreted, never answered) ---
    // A front end calls this for input that is not a frame of its wire: serial CR + command + CR,
    // relay "IPSW:" frames without line breaks, HID one 64-byte report of a known type. Tests assert
    // that the configurator caused none.
    void noteRefusedFrame(Transport transport, const QString& reason);
    int refusedFrames() const;
    QStringList refusedFrameReasons() const; // "serial: line feed in a frame", ... (the latest 100)
    // One block per sensor layout of the model, advancing the simulated readings by one step.
    QList<QByteArray> nextSensorBlocks();
    bool hasSensorLayouts() const;

    static QString maskPassword(const QString& command);

private:
    struct Entry {
        CommandSpec spec;
        QStringList fields;
        QList<QStringList> rows;
    };
    struct FaultRequest {
        Fault fault;
        int times;
        QString match;
    };

    Entry* findLocked(const QString& name);
    const Entry* findLocked(const QString& name) const;
    QByteArray answerLocked(const Entry& entry) const;
    Reply handleLocked(const QString& command, Transport transport);
    std::optional<Fault> takeFaultLocked(const QString& command);
    void recordLocked(const QString& command);

    mutable std::mutex mutex_;
    mutable std::condition_variable received_;
    DeviceModel model_;
    QList<Entry> entries_;
    QString password_ = QStringLiteral("7395");
    QString masterPassword_ = QStringLiteral("7395");
    QString versionFields_;
    QString stateFile_;
    int latencyMs_ = 0;
    int sensorIntervalMs_ = 1000;
    int faultDelayMs_ = 5000;
    int splitGapMs_ = 20;
    int saveCount_ = 0;
    quint32 sensorTick_ = 0;
    QStringList receivedCommands_;
    int refusedFrames_ = 0;
    QStringList refusedReasons_;
    QList<FaultRequest> faults_;
    QStringList keptFields_; // "+ABCD,p2"
    std::function<void(const QString&)> observer_;
};

} // namespace trackersim
