#ifndef VELMORA_APP_MAINWINDOW_H
#define VELMORA_APP_MAINWINDOW_H

// The one main window. Its member operations are spread over one source file per feature area; the
// members below are grouped under a banner naming the file that owns them.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <functional>

#include "app/appsettings.h"
#include "app/editors/editorentry.h"
#include "app/eventlog.h"
#include "engine/commandconsole.h"
#include "engine/commandledger.h"
#include "engine/commandqueue.h"
#include "engine/linkset.h"
#include "engine/session.h"

class QCloseEvent;
class QFormLayout;
class QGroupBox;
class QTabWidget;
class QVBoxLayout;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

class ConsolePage;
class SensorPlotPanel;
class SimpleForm;
class WindowAids;
class tcBaseExchanger;
struct EditorEntry;
struct ConfigCommand;
struct ConfigPage;
struct ConfigParameter;
namespace editors
{
enum class Mode;
}
struct TrackerConfig;
namespace paramcompare
{
struct Comparison;
}
namespace velmora
{
class ParameterSearch;
}

namespace Ui
{
class MainWindow;
}

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The window's event log (label, panel and file); tests point its file elsewhere.
    EventLog& eventLog() { return log; }
    // The engine this window shows: profile, links, command runner, values.
    ParameterSession& session() { return parameterSession; }

signals:
    void RsDisconnect();
    void RsConnect();
    void RsSendCommand(QString strMessage, int iTimeOut);
    void HIDDisconnect();
    void HIDConnect();
    void HIDSendCommand(QString strMessage, int iTimeOut);
    void SocketDisconnect();
    void SocketConnect();
    void SocketSendCommand(QString strMessage, int iTimeOut);

protected:
    void closeEvent(QCloseEvent* event) override;

    // ---- window, settings and language (mainwindow.cpp, mainwindow_settings.cpp) ----
private slots:
    void on_bSettingsSave_clicked();
    void on_bSettingsReset_clicked();
    void on_MainWindow_destroyed();
    void on_bAbout_clicked();
    void on_bAbout_2_clicked();

private:
    void loadSettings();
    void saveSettings();
    void switchLanguage(const QString& lang);
    void retranslateKeepingRuntimeTexts();
    void loadTranslation(QTranslator& translator, const QString& fileName);
    void fillSpeedList(QComboBox* comboBox, const QString& current);
    void restoreWindowGeometry();
    void showAbout();
    // The language picked on the start page: applied at once and kept in "Base/Lang".
    void chooseLanguage(const QString& lang);
    // What the link set forwards to the window's slots, and the window's send/disconnect/connect signals
    // to their links.
    void connectLinks();
    // The window's signals that send to, disconnect and connect one link.
    struct LinkSignals {
        void (MainWindow::*send)(QString, int);
        void (MainWindow::*disconnectLink)();
        void (MainWindow::*connectLink)();
    };
    static LinkSignals linkSignals(LinkKind kind);

    Ui::MainWindow* ui = nullptr;
    ParameterSession parameterSession; // the engine: profile, links, command runner, values
    AppSettings settings;              // one field per key of the settings file
    QTranslator translator;            // the loaded user-interface translation
    QTranslator qtTranslator;          // Qt's own texts (standard buttons, file dialogs) in the same language
    WindowAids* aids = nullptr;        // language choice, wheel guard, password buttons, log tools
    QString currentLang;               // language code last switched to
    QTimer* restoreTimer = nullptr;    // 500 ms housekeeping tick, drives OnRestoreTimer

    // ---- log (mainwindow_log.cpp) ----
public slots:
    void ErrorToLog(QString strError);
    void MessageToLog(QString strMessage);

private slots:
    void on_bLogHide_clicked();
    void on_bLogShow_clicked();

private:
    void WriteToLog(const QString& text);

    EventLog log;

    // ---- connection (mainwindow_connection.cpp) ----
private slots:
    void on_cbConType_currentIndexChanged(int index);
    void on_cbPortName_currentIndexChanged(int index);
    void on_cbHidIds_currentIndexChanged(int index);
    void on_bChangeConfig_clicked();
    void on_bConnect_clicked();
    void on_bDisconnect_clicked();
    void OnConnectResult(bool bResult);
    void OnDisconnectResult();
    void OnRestoreTimer();

private:
    void fillPortList(QComboBox* comboBox, const QString& select);
    // The port the serial link opens: the chosen item's port name, or the text typed into the field.
    QString chosenPortName() const;
    // Reads the profile named on the start page; false (with the reason logged) when there is none.
    bool readProfile();
    // Drops the generated pages, editors, wizard and sensor grid and the profile itself.
    void discardProfile();
    // Readable editors wait for the answer again; "+TVER" and every editor's read are queued.
    void requeueProfileReads();
    // The link chosen in cbConType.
    LinkKind chosenLinkKind() const;
    // Shows the buttons and panels of the state's row of the window state table (app/windowstate.h).
    void showState(SessionState state);
    // Selects the port of that text (item text or port name) when it is listed, else the first listed
    // port; with none listed the text stays typed in the field.
    void selectPort(const QString& text);
    // The box after a connection that went away without the user asking: what was not completed and
    // whether written values are lost with it.
    void reportLostConnection();
    // The relay refused the connection itself (wrong socket password, tracker not on the server).
    bool handleRelayRefusal(const QString& strLine);
    // The session's state changed: the window follows (pages, buttons, clean-up).
    void onSessionState(SessionState state);
    // The session did not come up / went without being asked to.
    void onConnectionFailed();
    void onConnectionLost();
    // The session's settings from the window's settings and fields.
    void applySessionSettings();
    bool disconnecting = false;   // OnDisconnectResult is running (a link may report again meanwhile)
    QString chosenHidText;        // the tracker the user last chose in cbHidIds, kept while it is unplugged
    bool linkUp = false;          // the link reported a connection that has not ended yet
    bool trackerAnswered = false; // an answer without ERROR came on this connection

    // The profile read by the last connect (the session's), null when disconnected.
    TrackerConfig* currentProfile() { return parameterSession.profile(); }
    const TrackerConfig* currentProfile() const { return parameterSession.profile(); }
    LinkSet& links;             // the session's serial, HID and relay links; the one chosen at connect is active
    int chosenPortIndex = -1;   // last cbPortName index the user chose, -1 = never
    int chosenHidIndex = -1;    // last cbHidIds index the user chose, -1 = never
    bool portListReady = false; // false while the program itself refills cbPortName
    bool hidListReady = false;  // false while the program itself refills cbHidIds

    // ---- commands and answers (mainwindow_commands.cpp) ----
private slots:
    void on_get_button_clicked();
    void on_set_button_clicked();
    void RecieveString(QString strString);
    void RecieveTableRows(QStringList StringList);
    void on_ReSendCommand(QString strCommand, int iTimeout);

public:
    // The only way a command leaves the window: the active link of the link set.
    void sendToActiveLink(const QString& strCommand, int iTimeout);
    // Writes the fields of one answer-form line into the editors that read that command.
    void applyAnswer(const QString& strLine);
    // A parameter file's line: an empty field was not stored and leaves its editors as they are.
    enum class AnswerSource { Tracker, File };
    void applyAnswer(const QString& strLine, AnswerSource source);
    // Password and write time-out (ms text) of the command named in an AT command, answer line or name.
    QString commandPassword(const QString& strText) const;
    QString commandWriteTimeout(const QString& strText) const;
    // Appends a generated editor's entry to editorEntries and files it in editorIndex (takes ownership).
    void registerEditorEntry(EditorEntry* entry);
    // Deletes every entry and empties editorEntries and editorIndex (disconnect).
    void clearEditorEntries();

private:
    // The value an editor would send: line edit text, option value, spin box number.
    QString editorValue(const EditorEntry& entry) const;
    // What the user sees is what a save or a file writes: an editor that cannot show the session's value
    // as it is (a spin box's range, a number left empty) gives the session the value it shows.
    void syncSessionValue(const EditorEntry& entry);
    // Shows a received value in an editor and makes it usable.
    void fillEditor(const EditorEntry& entry, const QString& value);
    // The Retry / Ignore / Cancel box for an answer that reports a refused command.
    void askAboutCommandError(const QString& maskedCommand, const QString& strLine);
    // The refusal in words: the command by its profile description and what the tracker's codes mean.
    QString explainRefusal(const QString& strLine) const;
    // The profile's description of a command ("+ABCD"), expert mode first; the name when it has none.
    QString commandDescription(const QString& name) const;
    // A command element without parameters is an action (reboot, factory reset): asked for first.
    bool confirmAction(const QString& command);

    QString actionAwaitingAnswer; // "+ABCD" of an action sent; its answer makes the pages read again
    EditorIndex editorIndex;      // editorEntries by object name, read spec and command name

    // ---- editors (mainwindow_editors.cpp) ----
private slots:
    void onParamLineEditChanged(QString strValue);
    void onParamSpinBoxChanged(int value);
    void onParamComboBoxChanged(int value);

private:
    QWidget* createParamEditor(const QString& name, ConfigParameter* parameter);
    void addParamRow(const QString& name, QFormLayout* form, ConfigParameter* parameter);
    QWidget* createParamWidget(const QString& name, ConfigParameter* parameter);
    QGroupBox* createCommandElement(const QString& name, ConfigCommand* command);
    EditorEntry* findEditorEntry(const QString& objectName) const;
    QString valueByReadSpec(const QString& readSpec) const;
    void updateWizardPicture();
    // The editor and row of a parameter that stands in a command field (commandField "+ABCD,p2"), so
    // that editors of the same unreadable field in several modes still follow each other.
    QWidget* createFieldEditor(const QString& name, ConfigParameter* parameter, const QString& commandField);
    void addFieldRow(const QString& name, QFormLayout* form, ConfigParameter* parameter, const QString& commandField);
    QList<EditorEntry*> fieldPeers(const EditorEntry* source) const;
    // The other editors of the field of `editor` show `value` where they can; the others keep theirs.
    void followField(QObject* editor, const QString& value);
    // The other editors of the source's field show the value where they can (a field the session does
    // not hold).
    void showInPeers(const EditorEntry* source, const QString& value);
    // A value of the session changed (the user in another editor, an answer, a file): every editor of
    // that field shows it where it can; the others keep theirs.
    void onValueChanged(const QString& key, const QString& value);
    bool followingField = false; // followField is setting peers
    // Forgets every entry, table and set button (their widgets go with the pages).
    void discardEditors();

    QList<EditorEntry*> editorEntries; // one per generated editor, in creation order
    QList<QTableWidget*> tableEditors; // tables of table commands, in creation order
    QList<QPushButton*> setButtons;    // every "set" button, in creation order

    // ---- queue (mainwindow_queue.cpp) ----
private slots:
    // Kicks the session's command runner: the next queued command leaves if the link takes it.
    void on_rsCommandReady();

public:
    // Removes every queued entry that begins with the prefix.
    void removeQueuedByPrefix(const QString& strPrefix);
    // Empties the queue and ends any run and its progress display without reporting it (cancel, disconnect).
    void clearQueue();
    // A save or import run starts (or goes on); `doneMessage` is shown when all of it went through
    // (empty: nothing is said then), `failureHeading` heads the warning when something failed.
    void beginRun(const QString& doneMessage, const QString& failureHeading, bool ordered);

private:
    // The session's run ended: the done message, or a warning listing what was refused, timed out,
    // ignored or not sent.
    void onRunEnded(const RunOutcome& outcome);
    // The run's progress bar as the command runner computed it.
    void showQueueProgress(int total, int done, bool visible);
    tcBaseExchanger* activeLink() const;
    bool activeLinkRunning() const;
    // Queued entries (their texts) that are full commands ("AT+...").
    int queuedFullCommands() const;

    CommandLedger ledger;   // the command under way and unsaved writes of this connection
    QString runDoneMessage; // of the save or import run under way (see beginRun)
    QString runFailureHeading;
    bool runReported = false; // a save or import run was begun and its end is to be told

    // ---- saving (mainwindow_saving.cpp) ----
private slots:
    void on_bSaveState_clicked();
    void on_bWizardSave_clicked();

    // ---- paramfiles (mainwindow_paramfiles.cpp) ----
private slots:
    void on_bSaveParamsData_clicked();
    void on_bLoadParamsData_clicked();

private:
    QString paramFileFilter() const; // file-type filter of both dialogs
    // Expert commands of the profile with a stored parameter: the only ones an import sends.
    QSet<QString> importableCommands() const;

    // ---- sensors (mainwindow_sensors.cpp) ----
private slots:
    void on_bSensorData_clicked();
    void OnSensorsData(QByteArray baData);

private:
    // The caption/value cells of the current profile's sensors, replacing whatever the grid still holds.
    void buildSensorGrid();
    // Deletes every cell of glSensorsData and forgets the value labels (also used at disconnect).
    void clearSensorGrid();

    QList<QLabel*> sensorValueLabels; // value labels of the sensor grid, in creation order

    // ---- console, sensor plot and CSV recording (mainwindow_console.cpp) ----
private:
    void setUpConsole();
    // The console's way into the session's command runner, its password and its profile.
    CommandConsole::Port consolePort();

    CommandConsole* console = nullptr;
    ConsolePage* consolePage = nullptr;    // the page "Консоль" of twMain
    QPushButton* bConsole = nullptr;       // opens it, among the page buttons
    SensorPlotPanel* sensorPlot = nullptr; // below the sensor grid

    // ---- firmware (mainwindow_firmware.cpp) ----
private slots:
    void on_bFwSelectFile_clicked();
    void on_leFwFileName_textChanged(QString arg1);
    void on_bFwLoadToTrack_clicked();
    void on_bFwResetTracker_clicked();
    void on_bFwToParams_clicked();

private:
    // Shows the file row and the load row (progress at 0) and hides the rest of the page.
    void showFirmwareLoadStep();

    bool firmwareUploading = false; // an upload runs; its progress display lets the event loop turn
    QString lastFirmwareFile;       // the image chosen last in the file dialog, empty before

    // ---- pages (mainwindow_pages.cpp) ----
private slots:
    void on_bSimpleMode_clicked();
    void on_bExpertMode_clicked();
    void on_bWizardMode_clicked();
    void on_bWizardNext_clicked();
    void on_bWizardBack_clicked();
    void on_bWizardCancel_clicked();
    void on_twWizardMode_currentChanged(int index);
    void on_bParams_clicked();
    void on_bFirmware_clicked();
    void on_bToParams_clicked();
    void on_pushButton_clicked();

private:
    void queueWork(const QString& entry, const QString& timeout);
    bool kickPending = false; // queueWork has asked for a kick of the runner that has not run yet
    // "AT+SDAD=<device password>,,0,,,,,,": the tracker stops sending sensor reports.
    void queueSensorModeZero();
    void ensureTabs(QTabWidget* tabs, int count);
    void discardTabs(QTabWidget* tabs);
    void fillFormPage(QFormLayout* form, const ConfigPage* page, int p, editors::Mode mode);
    void fillExpertPage(QVBoxLayout* column, const ConfigPage* page, int p);
    void stepWizard(int step);
    // The page of the mode chosen in cbModeSelect ("Режим работы"), once the connection is up.
    void openStartModePage();

    SimpleForm* wizardWindow = nullptr; // the wizard dialog of the current profile, null when none
    QList<QLabel*> wizardPictures;      // picture label of each wizard page
    int returnPage = 0;                 // twMain page selected again when the wizard ends

    // ---- comparison, backups, search (mainwindow_compare.cpp) ----
private slots:
    void onCompareWithFile();
    void onCompareFiles();
    void onRestoreBackup();

private:
    // The comparison buttons on the parameter-file page and the search above the expert pages.
    void setupCompareTools();
    // Texts and widths of the comparison buttons in the current language.
    void retranslateCompareTools();
    // The value of a tracker field ("+ABCD,p2") as last read; false when none was read.
    bool trackerFieldValue(const QString& key, QString* value) const;
    // The editor's value differs from the value last read (not yet stored).
    bool editorChangedSinceRead(const QString& editorName) const;
    QString trackerIdentity() const;
    void openComparison(const QStringList& fileLines, const QString& fileName);
    void writeChosen(const paramcompare::Comparison& comparison, const QStringList& keys);
    // Writes the values as read to a backup of this tracker; logs what happened.
    void backUpBeforeChange();

    velmora::ParameterSearch* parameterSearch = nullptr;
    // Called instead of the plain end-of-run message when the ordered run drains (with that message).
    std::function<void(const QString& message)> runDoneCheck;

    // ---- what is stored and what is happening (app/mainwindow_status.cpp) ----
private:
    // The status bar's "not stored" line and the wait for an answer with its cancel button.
    void setUpStatusArea();
    void retranslateStatusArea();
    // The tracker accepted writes that no store followed: bSaveState is marked and the status bar says so.
    bool writesNotStored() const;
    void updateStoreMark();
    // Shown while a command has waited more than a second for its answer, with the seconds waited.
    void updateWaitIndicator();
    // The wait's cancel button: the link gives the command up and the run ends with the queue.
    void cancelWaiting();
    // Leaving the connection or its profile while writes are not stored asks first. Now: go on at once;
    // AfterStore: the store command was queued and `proceed` runs once it went through; Stay: nothing.
    enum class LeaveStep { Disconnect, Close, ChangeProfile };
    enum class LeaveAnswer { Now, AfterStore, Stay };
    LeaveAnswer askBeforeLeavingUnstored(LeaveStep step, const std::function<void()>& proceed);
    void updateStatusBarVisibility();

    QLabel* lStoreState = nullptr;      // "не сохранено в трекере"
    QLabel* lWaitState = nullptr;       // "Ожидание ответа трекера: N с"
    QPushButton* bCancelWait = nullptr; // ends the wait, the run and the queue
    QElapsedTimer sentClock;            // since the last command left for the link
    bool storeMarked = false;           // bSaveState carries the "not stored" look
};

#endif // VELMORA_APP_MAINWINDOW_H
