#pragma once
// velmora-cli's command line: the link, the profile, the passwords and the command with its arguments,
// read from the arguments, the environment and the settings file. No widget, no device: pure parsing.

#include "engine/linkset.h"
#include "engine/session.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace cli
{

// The process exit codes (also the batch report's "exit code" column).
enum ExitCode {
    Done = 0,        // the command ran to its end
    Refused = 1,     // the tracker refused a command (wrong password, unknown command, no permission)
    Usage = 2,       // the command line, a name, a value or a file is wrong; nothing was written
    LinkFailure = 3, // no connection, the link went, or the tracker did not answer
    Mismatch = 4,    // --verify read back other values than were written
};
// "ok", "refused", "usage", "link failure", "mismatch": the result column of a batch report.
QString resultName(int exitCode);

struct Config {
    bool help = false;
    bool linkGiven = false;
    LinkKind link = LinkKind::Serial;
    LinkSettings linkSettings;
    SessionSettings session;
    QString profilePath;
    QString command;       // "info", "read", ..., "batch"
    QStringList arguments; // the command's own arguments
    bool json = false;     // standard output as JSON
    bool store = false;    // writing commands end with the store command
    bool verify = false;   // ... and read back what was written
    bool verbose = false;  // the session's log and the commands sent (masked) on standard error
    QString prmsFile;      // read --prms FILE
    QString backupDir;     // --backup-dir: backups before an import, a comparison's write, a firmware upload
    int sensorCount = 1;   // sensors --count N
    QString csvFile;       // sensors --csv FILE
    int answerTimeoutMs = 15000;
    // batch
    QStringList rawArguments; // the command line as given (a batch hands it on to one process per tracker)
    QString idsFile;
    int jobs = 1;
    QString reportFile;
};

struct ParseResult {
    bool ok = false;
    QString error; // a usage error, to print before the help hint
    Config config;
};

// Passwords, from the strongest source to the weakest: an option, the environment (VELMORA_PASSWORD,
// VELMORA_MASTER_PASSWORD, VELMORA_SOCKET_PASSWORD), the settings file (--settings FILE, else
// "./velmora_config.ini" when it exists), the device's factory default for the device passwords.
ParseResult parseCommandLine(const QStringList& arguments, const QProcessEnvironment& environment);

QString helpText();

// A batch's command line for one tracker's own process: the batch word and options, the tracker id, the
// passwords (they go by the environment, never on a command line) and --json removed.
QStringList trackerArguments(const QStringList& batchArguments);

// A batch's command line for one tracker: the batch options without the batch-only ones, with the
// tracker id.
Config trackerConfig(const Config& batch, const QString& trackerId);

} // namespace cli
