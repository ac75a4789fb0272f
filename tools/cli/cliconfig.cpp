/*
 * Turns velmora-cli's words, the environment and an INI settings file into one Config, or a usage
 * error. parseCommandLine works in a fixed order: it sorts the words into value options, flags and
 * the command with its arguments; it settles the link; it layers the settings file, then the
 * environment, then the options; it checks each command's rules last. trackerArguments and
 * trackerConfig derive one tracker's command line and Config from a batch's. resultName gives the
 * batch report's result words.
 */
#include "tools/cli/cliconfig.h"

#include "profile/installpaths.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

namespace cli
{

namespace
{

// The command words. They are used to recognise the first plain word, to keep --hid from taking a
// command as its serial, and to check a batch's sub-command.
const QStringList commands{"info",  "read",   "get",   "set",     "apply", "diff",
                           "store", "backup", "flash", "sensors", "batch"};

// Options that take a value.
const QStringList valueOptions{"--serial",
                               "--speed",
                               "--relay",
                               "--tracker-id",
                               "--socket-password",
                               "--password",
                               "--master-password",
                               "--profile",
                               "--prms",
                               "--count",
                               "--csv",
                               "--ids",
                               "--jobs",
                               "--report",
                               "--settings",
                               "--answer-timeout",
                               "--store-delay",
                               "--backup-dir"};
// "-h" is the only short form. Any other word starting with a single "-" is not an option here: it
// becomes the command (and fails as unknown) or one of the command's arguments.
const QStringList flagOptions{"--json", "--store", "--verify", "--verbose", "--help", "-h"};

// *value is written only on success, so the caller's default survives a refusal. "0", "-3", "12ms"
// and "" are all refused.
bool toPositive(const QString& text, int* value)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n <= 0)
        return false;
    *value = n;
    return true;
}

// The working directory's profile, else the program's own (beside it in a build, in the data folder
// of an installed program).
QString defaultProfile()
{
    // A relative name, so it is looked up in the working directory. When neither file exists, the
    // bare name is returned rather than an empty path.
    const QString here = QStringLiteral("cmdprofile.xml");
    if (QFileInfo(here).isFile())
        return here;
    const QString own = velmora::programFile(here);
    return QFileInfo(own).isFile() ? own : here;
}

} // namespace

// Any code outside ExitCode, such as a crashed process's, reads "failed".
QString resultName(int exitCode)
{
    switch (exitCode) {
    case Done:
        return QStringLiteral("ok");
    case Refused:
        return QStringLiteral("refused");
    case Usage:
        return QStringLiteral("usage");
    case LinkFailure:
        return QStringLiteral("link failure");
    case Mismatch:
        return QStringLiteral("mismatch");
    default:
        return QStringLiteral("failed");
    }
}

ParseResult parseCommandLine(const QStringList& arguments, const QProcessEnvironment& environment)
{
    ParseResult result;
    Config& c = result.config;
    c.rawArguments = arguments;
    QHash<QString, QString> values;
    bool hid = false;
    QString hidSerial;
    // Because c is a reference into result, the returned copy carries the config filled so far
    // along with ok false and the message.
    const auto usage = [&result](const QString& text) {
        result.ok = false;
        result.error = text;
        return result;
    };

    for (int i = 0; i < arguments.size(); ++i) {
        QString arg = arguments.at(i);
        QString inlineValue;
        bool hasInline = false;
        // Only "--" words are split, at the first "=": "--password=a=b" gives the value "a=b".
        if (arg.startsWith(QLatin1String("--")) && arg.contains(QLatin1Char('='))) {
            inlineValue = arg.mid(arg.indexOf(QLatin1Char('=')) + 1);
            arg = arg.left(arg.indexOf(QLatin1Char('=')));
            hasInline = true;
        }
        // A serial number starting with "-" or equal to a command word can only be given as
        // --hid=SERIAL.
        if (arg == QLatin1String("--hid")) {
            hid = true;
            // "--hid SERIAL": the next word is the serial number unless it is a command or an option.
            if (hasInline) {
                hidSerial = inlineValue;
            } else if (i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1Char('-')) &&
                       !commands.contains(arguments.at(i + 1))) {
                hidSerial = arguments.at(++i);
            }
            continue;
        }
        // The next word is taken whatever it is, even another option. A repeated option overwrites
        // the earlier value, so the last one wins.
        if (valueOptions.contains(arg)) {
            if (hasInline) {
                values.insert(arg, inlineValue);
            } else if (i + 1 < arguments.size()) {
                values.insert(arg, arguments.at(++i));
            } else {
                return usage(QStringLiteral("%1 needs a value").arg(arg));
            }
            continue;
        }
        // A flag written with "=value" falls through to the unknown-option error below.
        if (flagOptions.contains(arg) && !hasInline) {
            if (arg == QLatin1String("--json"))
                c.json = true;
            else if (arg == QLatin1String("--store"))
                c.store = true;
            else if (arg == QLatin1String("--verify"))
                c.verify = true;
            else if (arg == QLatin1String("--verbose"))
                c.verbose = true;
            else
                c.help = true;
            continue;
        }
        if (arg.startsWith(QLatin1String("--"))) // never echo the value: it may be a password
            return usage(QStringLiteral("unknown option %1").arg(arg));
        // Options may stand anywhere. The first plain word must be a command, and every later
        // plain word is kept as one of its arguments: in "set --store A=1", "A=1" is an argument.
        if (c.command.isEmpty()) {
            if (!commands.contains(arg))
                return usage(QStringLiteral("unknown command %1").arg(arg));
            c.command = arg;
        } else {
            c.arguments.append(arguments.at(i));
        }
    }
    // Help returns before every other check, so "--help" alone needs no link or command.
    if (c.help) {
        result.ok = true;
        return result;
    }
    if (c.command.isEmpty())
        return usage(QStringLiteral("no command given"));

    // The link.
    const int links = int(values.contains("--serial")) + int(hid) + int(values.contains("--relay"));
    if (links > 1)
        return usage(QStringLiteral("give one of --serial, --hid, --relay"));
    c.linkGiven = links == 1;
    if (values.contains("--serial")) {
        c.link = LinkKind::Serial;
        c.linkSettings.portName = values.value("--serial");
        // --speed is read only with --serial and is ignored with the other links.
        if (values.contains("--speed") && !toPositive(values.value("--speed"), &c.linkSettings.baudRate))
            return usage(QStringLiteral("--speed needs a positive number"));
    } else if (hid) {
        c.link = LinkKind::Hid;
        c.linkSettings.hidSerialNumber = hidSerial;
    } else if (values.contains("--relay")) {
        c.link = LinkKind::Relay;
        const QString relay = values.value("--relay");
        // The last colon splits host from port, so "::1:5000" gives host "::1". colon > 0 refuses
        // an empty host such as ":5000". The port must be 1 to 65535 and is stored as normalised
        // text: "0080" becomes "80".
        const int colon = relay.lastIndexOf(QLatin1Char(':'));
        bool portOk = false;
        const uint port = colon > 0 ? relay.mid(colon + 1).toUInt(&portOk) : 0;
        if (!portOk || port == 0 || port > 65535)
            return usage(QStringLiteral("--relay needs HOST:PORT"));
        c.linkSettings.relayHost = relay.left(colon);
        c.linkSettings.relayPort = QString::number(port);
        c.linkSettings.trackerId = values.value("--tracker-id");
    }

    // The settings file, then the environment, then the options.
    const QString settingsPath = values.value("--settings", QStringLiteral("./velmora_config.ini"));
    // Only a --settings file that was named but is missing is an error; a missing default file is
    // skipped.
    if (values.contains("--settings") && !QFileInfo(settingsPath).isFile())
        return usage(QStringLiteral("settings file not found: %1").arg(settingsPath));
    QString socketPassword;
    // Set before the file is read, so the file's XML/XMLFileName can replace it, and --profile
    // (below) replaces both.
    c.profilePath = defaultProfile();
    if (QFileInfo(settingsPath).isFile()) {
        QSettings file(settingsPath, QSettings::IniFormat);
        // Each key falls back to the value already held, so a file without it keeps
        // SessionSettings' default.
        c.session.devicePassword = file.value("PASSW/PasswordDevice", c.session.devicePassword).toString();
        c.session.masterPassword = file.value("PASSW/PasswordMaster", c.session.masterPassword).toString();
        c.session.storeDelayMs = file.value("Base/StoreDelay", c.session.storeDelayMs).toInt();
        socketPassword = file.value("Socket/SocPasw").toString();
        const QString profile = file.value("XML/XMLFileName").toString();
        if (!profile.isEmpty())
            c.profilePath = profile;
    }
    // The option beats the environment, and the environment beats the file or default. A variable
    // that is present but empty still overrides, because only its presence is tested.
    const auto pick = [&](const char* option, const char* variable, QString* target) {
        if (values.contains(QLatin1String(option)))
            *target = values.value(QLatin1String(option));
        else if (environment.contains(QLatin1String(variable)))
            *target = environment.value(QLatin1String(variable));
    };
    pick("--password", "VELMORA_PASSWORD", &c.session.devicePassword);
    pick("--master-password", "VELMORA_MASTER_PASSWORD", &c.session.masterPassword);
    pick("--socket-password", "VELMORA_SOCKET_PASSWORD", &socketPassword);
    // Copied only after the picks, so the link gets the strongest source. The device password goes
    // both to the session and to the link.
    c.linkSettings.socketPassword = socketPassword;
    c.linkSettings.devicePassword = c.session.devicePassword;
    if (values.contains("--profile"))
        c.profilePath = values.value("--profile");
    // These two limits come from the options alone; the file's StoreDelay was read above and is
    // replaced only when --store-delay is given.
    if (values.contains("--store-delay") && !toPositive(values.value("--store-delay"), &c.session.storeDelayMs))
        return usage(QStringLiteral("--store-delay needs a positive number of ms"));
    if (values.contains("--answer-timeout") && !toPositive(values.value("--answer-timeout"), &c.answerTimeoutMs))
        return usage(QStringLiteral("--answer-timeout needs a positive number of ms"));

    // The command's own options.
    c.prmsFile = values.value("--prms");
    c.backupDir = values.value("--backup-dir");
    c.csvFile = values.value("--csv");
    if (values.contains("--count") && !toPositive(values.value("--count"), &c.sensorCount))
        return usage(QStringLiteral("--count needs a positive number"));
    c.idsFile = values.value("--ids");
    c.reportFile = values.value("--report");
    if (values.contains("--jobs") && !toPositive(values.value("--jobs"), &c.jobs))
        return usage(QStringLiteral("--jobs needs a positive number"));

    // A batch needs no --tracker-id, since each tracker gets its own. The link check also needs
    // linkGiven, because link defaults to Serial.
    if (c.command == QLatin1String("batch")) {
        if (c.link != LinkKind::Relay || !c.linkGiven)
            return usage(QStringLiteral("batch needs --relay HOST:PORT"));
        if (c.idsFile.isEmpty())
            return usage(QStringLiteral("batch needs --ids FILE"));
        // The sub-command is the first word after "batch", e.g. "get" in "batch ... get TINT.1".
        if (c.arguments.isEmpty() || !commands.contains(c.arguments.first()) ||
            c.arguments.first() == QLatin1String("batch") || c.arguments.first() == QLatin1String("flash"))
            return usage(QStringLiteral("batch needs a command to run for every tracker (not flash or batch)"));
        if (c.reportFile.isEmpty())
            c.reportFile = QStringLiteral("velmora-batch.csv");
        if (c.jobs > 256)
            return usage(QStringLiteral("--jobs: at most 256"));
    } else {
        // Without a batch, a link is required. --serial can only have an empty port when it is
        // given as "--serial=" or with an empty word.
        if (!c.linkGiven)
            return usage(QStringLiteral("give one of --serial PORT, --hid [SERIAL], --relay HOST:PORT"));
        if (c.link == LinkKind::Relay && c.linkSettings.trackerId.isEmpty())
            return usage(QStringLiteral("--relay needs --tracker-id ID"));
        if (c.link == LinkKind::Serial && c.linkSettings.portName.isEmpty())
            return usage(QStringLiteral("--serial needs a port"));
    }
    // This holds for a batch as well as for a single relay command.
    if (c.link == LinkKind::Relay && c.linkSettings.socketPassword.isEmpty())
        return usage(QStringLiteral("--relay needs the socket password (--socket-password, VELMORA_SOCKET_PASSWORD "
                                    "or the settings file)"));
    result.ok = true;
    return result;
}

// Example: "--relay h:1 batch --ids ids.txt --jobs 4 set A=1 --store" gives "--relay h:1 set A=1
// --store".
QStringList trackerArguments(const QStringList& batchArguments)
{
    static const QStringList dropped{
        "--ids", "--jobs", "--report", "--tracker-id", "--password", "--master-password", "--socket-password"};
    QStringList kept;
    bool batchWordSeen = false;
    for (int i = 0; i < batchArguments.size(); ++i) {
        const QString& arg = batchArguments.at(i);
        // Matching on the part before "=" drops both "--jobs 4" and "--jobs=4". Without "=", the
        // next word is skipped as the value.
        const QString name = arg.section(QLatin1Char('='), 0, 0);
        if (dropped.contains(name)) {
            if (!arg.contains(QLatin1Char('=')))
                ++i; // and its value
            continue;
        }
        if (arg == QLatin1String("--json"))
            continue;
        // Only the first "batch" word is removed, so a later argument spelled "batch" survives.
        if (!batchWordSeen && arg == QLatin1String("batch")) {
            batchWordSeen = true;
            continue;
        }
        // A kept value option carries its next word with it, so a value spelled "batch" or
        // "--json" is not mistaken for the batch word or the flag.
        if (valueOptions.contains(arg) && i + 1 < batchArguments.size()) {
            kept << arg << batchArguments.at(++i);
            continue;
        }
        kept.append(arg);
    }
    return kept;
}

// Turns the batch's arguments back into a command. ["get", "TINT.1"] becomes command "get" with
// arguments ["TINT.1"]. Every other field, including the batch's ids file, jobs and report, is
// copied as it stands.
Config trackerConfig(const Config& batch, const QString& trackerId)
{
    Config c = batch;
    c.command = batch.arguments.value(0);
    c.arguments = batch.arguments.mid(1);
    c.linkSettings.trackerId = trackerId;
    return c;
}

QString helpText()
{
    // Plain text: nothing checks these names against commands, valueOptions or flagOptions, or
    // these codes against ExitCode.
    return QStringLiteral(R"(Usage: velmora-cli LINK [OPTIONS] COMMAND [ARGUMENTS...]
       velmora-cli batch --relay HOST:PORT --ids FILE [--jobs N] [--report FILE] COMMAND [ARGUMENTS...]

Configures a tracker without the window: the same profile, links, command queue and safety rules.

Link (one of):
  --serial PORT [--speed N]     serial line (default 115200 baud)
  --hid [SERIAL]                USB HID (the first tracker attached, or the one with this serial number)
  --relay HOST:PORT --tracker-id ID --socket-password PW
                                TCP relay server
Options:
  --profile FILE                command profile (default cmdprofile.xml, else the settings file's)
  --password PW                 device password      (or VELMORA_PASSWORD, or the settings file)
  --master-password PW          master password      (or VELMORA_MASTER_PASSWORD, or the settings file)
  --socket-password PW          relay password       (or VELMORA_SOCKET_PASSWORD, or the settings file)
  --settings FILE               settings file (default ./velmora_config.ini when it exists)
  --json                        JSON on standard output instead of plain text
  --store                       writing commands end with the store command (AT+SAVE)
  --verify                      writing commands read back what they wrote (after the store) and compare
  --backup-dir DIR              before apply and flash, back the tracker's values up under DIR (as backup DIR)
  --answer-timeout MS           give up on a tracker that answers nothing for MS (default 15000)
  --verbose                     the session log and every command sent, passwords masked, on standard error
Commands:
  info                          firmware version and identity
  read [--prms FILE]            every parameter (or save them as a parameter file)
  get NAME...                   the named parameters
  set NAME=VALUE... [--store] [--verify]
                                write parameters (values are checked against the profile first)
  apply FILE.prms [--store] [--verify]
                                with --store: write only the fields that differ from the tracker's, then store;
                                without: send the file's stored expert commands as the window imports them
  diff FILE.prms                the parameters whose value in the file differs from the tracker's
  store                         store what was written (AT+SAVE)
  backup DIR                    save the tracker's values as read to DIR/backups/<tracker>/<tracker>_<time>.prms
                                (the window's layout; the last 20 of each tracker are kept)
  flash IMAGE.bin               replace the firmware (USB HID only)
  sensors [--count N] [--csv FILE]
                                N decoded sensor reports
  batch ... COMMAND             run COMMAND for every tracker number in --ids FILE, N at a time over
                                separate relay connections; writes a CSV report (tracker, result, exit code,
                                changed fields, message); run again with the same report to retry only the
                                trackers not done
Names: the command name and field number (TINT.1 or +TINT.1) or the parameter's description.
Progress goes to standard error: a bar on a terminal, plain lines otherwise.

Passwords are never printed. An option is visible to other users in the process list: prefer the
environment or the settings file.

Exit codes:
  0  done
  1  refused by the tracker
  2  usage: wrong command line, name, value or file (nothing written)
  3  link failure: no connection, connection lost, or no answer
  4  verification mismatch: the tracker holds other values than were written
)");
}

} // namespace cli
