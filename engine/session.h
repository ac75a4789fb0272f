#pragma once
// The parameter engine's face: one tracker session with its profile, the value of every parameter, the
// command runner and the three links. It connects and disconnects, reads all values or one command,
// writes one command, saves (writes, finalize commands, store), stores, saves and loads parameter files
// and sends a loaded file, requests sensor reports and decodes them. It reports by signals; a window is
// one client of it, a test or a command-line tool another.
//
// Comparison, verification, backups:
// - compareWithFile(lines) compares a parameter file with the values as read from the tracker
//   (paramcompare.h); writeChosen(comparison, keys) writes only the chosen differences (only stored,
//   writable expert fields, as an import), then the store command, as one ordered run of kind Compare.
// - After a run that wrote (a save, an import, a comparison's write) every command written is read back
//   and compared field by field before runEnded reports the run: RunOutcome::verification says Verified
//   or lists the mismatched fields. SessionSettings::verifyStore ("Base/VerifyStore") turns it off.
// - Before an import, a comparison's write, a save that writes and a firmware upload, the values as read
//   are written as a parameter file to the tracker's backup folder (backups.h) under
//   SessionSettings::backupFolder; backupWritten reports the file. trackerIdentity() names the folder.
//
// Threads: everything runs in the thread that owns the session (the GUI thread in the program); the
// links' workers reach it through LinkSet's queued signals.

#include "engine/backups.h"
#include "engine/commandrunner.h"
#include "engine/commandtext.h"
#include "engine/linkset.h"
#include "engine/paramcompare.h"
#include "engine/parametervalues.h"
#include "engine/sensorview.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <memory>

struct ConfigCommand;
struct ConfigMode;
struct TrackerConfig;

enum class SessionState { Disconnected, Connecting, Connected, Uploading };

struct SessionSettings {
    QString devicePassword = QStringLiteral("7395"); // "PASSW/PasswordDevice"
    QString masterPassword = QStringLiteral("7395"); // "PASSW/PasswordMaster"
    int storeDelayMs = 10;                           // "Base/StoreDelay": the default write time-out
    QString textLanguage;    // "Base/Lang": profile texts in this language when the profile ships it
    bool verifyStore = true; // "Base/VerifyStore": read back what a run wrote
    QString backupFolder;    // the settings file's folder; backups go to its "backups" folder (empty: none)
};

// A parameter file read into the values, and what of it may be sent to the tracker.
struct ParamFileLoad {
    bool opened = false;
    QString fileName;            // without its directory
    QStringList lines;           // every line of the file
    QStringList sendable;        // "+RESP:" lines of expert commands with stored parameters
    QStringList skippedCommands; // the other "+RESP:" lines' commands ("+ABCD"), each once
    int skippedLines = 0;
};

class ParameterSession : public QObject
{
    Q_OBJECT
public:
    explicit ParameterSession(QObject* parent = nullptr);
    ~ParameterSession() override;

    void setSettings(const SessionSettings& settings);
    const SessionSettings& settings() const { return current; }

    LinkSet& links() { return linkSet; }
    ParameterValues& values() { return parameterValues; }
    const ParameterValues& values() const { return parameterValues; }
    CommandRunner& runner() { return commandRunner; }
    const CommandRunner& runner() const { return commandRunner; }
    const LinkSet& links() const { return linkSet; }
    const TrackerConfig* profile() const { return loadedProfile.get(); }
    // The window keeps what it built from the profile (pages built, sensor labels) in it.
    TrackerConfig* profile() { return loadedProfile.get(); }
    SessionState state() const { return sessionState; }

    // Reads and checks a profile and files a value for every parameter (the profile's default first).
    // Replaces a profile loaded before. False with the reason logged and in *error.
    bool loadProfile(const QString& path, QString* error = nullptr);
    // Loads the profile, queues the reads of readAll (unless readEverything is false: a script that
    // reads only what it needs) and connects the chosen link; the reads start once the link reports its
    // connection. False when the profile cannot be used or a session is open.
    bool connectTracker(const QString& profilePath, LinkKind kind, const LinkSettings& linkSettings,
                        bool readEverything = true);
    // Connects the chosen link with the profile loaded before; the caller has queued what the connection
    // reads. False when no profile is loaded or a session is open.
    bool connectLink(LinkKind kind, const LinkSettings& linkSettings);
    void disconnectTracker();

    // "+TVER", then every readable command element and stand-alone parameter of the simple, wizard and
    // expert modes, in page order (reads of one command merged by the runner).
    void readAll();
    // Reads one command ("+ABCD"); false when the profile has no such command element.
    bool readCommand(const QString& name);
    // Writes one command element from the values of its parameters, then reads it back. False (and
    // logged) when the command cannot be composed.
    bool writeCommand(const QString& name);
    // A value the user chose.
    void setValue(const QString& key, const QString& value) { parameterValues.setValue(key, value); }

    // The saves: the changed stand-alone parameters' writes, the finalize commands, "AT+SAVE=" + device
    // password, as one ordered run. saveWizard also writes the simple mode when includeSimple is set.
    void saveSimple();
    void saveWizard(bool includeSimple);
    // "AT+SAVE=" alone (the expert mode's store).
    void store();
    // The pieces of a save, queued without a kick, for a client that runs its own save: the changed
    // stand-alone parameters of a mode (values equal to the tracker's are skipped; returns how many
    // writes were queued), the profile's finalize commands, "AT+SAVE=" with the device password.
    int queueParameterWrites(const ConfigMode* mode);
    void queueFinalizeCommands();
    void queueStoreCommand();

    // The stored expert values as a parameter file. False with the reason in *error (and logged).
    bool saveFile(const QString& path, QString* error = nullptr);
    // Reads a parameter file into the values: an empty field leaves its value as it is.
    ParamFileLoad loadFile(const QString& path);
    // Sends a loaded file's sendable lines and the finalize commands as one ordered run (no store);
    // returns the number of lines queued.
    int sendFile(const ParamFileLoad& file);

    // The lines of a parameter file; false when it cannot be read.
    static bool readParamFile(const QString& path, QStringList* lines);
    // The fields a parameter file may carry in the loaded profile.
    paramcompare::FieldCatalog fieldCatalog() const { return paramcompare::FieldCatalog(loadedProfile.get()); }
    // A parameter file's lines against the values as read from the tracker; the values stay as they are.
    paramcompare::Comparison compareWithFile(const QStringList& fileLines) const;
    // Backs up, then writes the chosen differences (keys "+ABCD,p2"), each command once with only its
    // chosen fields, then the store command, as one ordered run (RunOutcome::Compare). The written values
    // become the session's values. Returns the number of write commands queued (0: nothing to write).
    int writeChosen(const paramcompare::Comparison& comparison, const QStringList& chosenKeys);

    // The tracker's identity: the first value read of the profile's identity command, else the
    // connection (serial port, HID serial number, relay tracker id and host).
    QString trackerIdentity() const;
    // Writes the values as read to a new backup of this tracker; the file's path, empty (and the reason
    // in *error) when nothing was written: no backup folder set, nothing read yet, or a write failure.
    QString backUp(QString* error = nullptr);
    // This tracker's backups, newest first.
    QVector<backups::BackupFile> trackerBackups() const;

    // Asks the tracker for sensor reports (over the relay mode 5, else 3) / to stop them.
    void requestSensors();
    void stopSensors();

    // The firmware page has the HID device: no commands meanwhile.
    void setUploading(bool uploading);

    // The password a command needs: the master password for a command the profile marks "Admin", else
    // the device password.
    QString passwordFor(const QString& commandName) const { return commandPassword(commandName); }

    // The user's answer to commandRefused.
    void answerRefusal(CommandRunner::Decision decision) { commandRunner.decide(decision); }

signals:
    void stateChanged(SessionState state);
    void profileLoaded();
    void valueChanged(const QString& key, const QString& value);
    void progress(int total, int done, bool visible);
    void commandRefused(const QString& maskedCommand, const QString& answerLine);
    // An answer line of the tracker ("+RESP:..."), once its values are taken and before the runner hears
    // it: a client that ends the session here (a refusal by the relay) stops the rest.
    void answerReceived(const QString& line);
    void runEnded(const RunOutcome& outcome);
    void tableRows(const QVector<commandtext::TableRow>& rows);
    void sensorValues(const QVector<velmora::SensorLabelText>& cells);
    void logLine(const QString& text);
    // The link did not come up (it refused, or went before it was connected).
    void connectionFailed();
    // The link went without a disconnect asked for: the command under way, and the fields written since
    // the last store command (not stored in the tracker). Reported before the session is dropped, so the
    // queue still holds what was not sent.
    void connectionLost(const QString& unfinishedCommand, const QStringList& writtenNotStored);
    // A backup of the tracker's values was written before a change.
    void backupWritten(const QString& path);

private:
    void setState(SessionState state);
    void onAnswer(const QString& line);
    void onTableRows(const QStringList& rows);
    void onSensorData(const QByteArray& block);
    void onConnectResult(bool connected);
    void onCommandReady();
    void onDisconnectResult();
    void onCommandFinished(const QString& text, CommandOutcome::Result result);
    void dropSession();
    void onRunEnded(const RunOutcome& outcome);
    void startVerification(const RunOutcome& outcome);
    void finishVerification(const RunOutcome& readBack);
    void backUpBeforeChange();
    QString captionOf(const QString& key) const;

    void queueModeReads(const ConfigMode* mode, bool expert);
    void queue(const QString& text, int timeoutMs, const QStringList& writtenKeys = {},
               const QStringList& writtenValues = {});
    const ConfigCommand* findCommand(const QString& name) const;
    QString commandPassword(const QString& text) const;
    int commandWriteTimeout(const QString& text) const;

    SessionSettings current;
    LinkSet linkSet;
    ParameterValues parameterValues;
    CommandRunner commandRunner;
    std::unique_ptr<TrackerConfig> loadedProfile;
    SessionState sessionState = SessionState::Disconnected;
    QTimer watchdog;
    bool disconnecting = false;
    bool userDisconnect = false;
    QHash<QString, QStringList> writeKeys;   // command text -> the fields it writes
    QHash<QString, QStringList> writeValues; // command text -> the values it writes, one per field
    LinkKind connectedKind = LinkKind::Serial;
    LinkSettings connectedSettings;

    struct WrittenField {
        QString key;
        QString value;
    };
    QVector<WrittenField> runWritten; // fields the tracker accepted in the run under way
    QSet<QString> readableKeys;       // fields a read of their command reports
    bool verifying = false;
    RunOutcome heldOutcome; // the run whose read-back is under way
    QVector<WrittenField> verifyFields;
    QHash<QString, QString> verifyAnswers; // "+ABCD" -> the answer read back
};
