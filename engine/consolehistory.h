#pragma once
// The console's history of typed lines, kept between runs in a file of its own beside the settings file
// ("velmora_console_history.txt" in the working directory): one line per entry, oldest first, UTF-8,
// readable by its owner only. Lines are kept as the transcript shows them: a password the user typed in an
// AT command, and secret values in either form, are stored as "****" (sending such a line again fills in
// the password and refuses a masked value).

#include <QString>
#include <QStringList>

class ConsoleHistory
{
public:
    static constexpr int maxEntries = 200;

    // The history file beside the settings file.
    static QString defaultPath();

    explicit ConsoleHistory(const QString& path = defaultPath());

    // Reads the file (a missing file is an empty history).
    void load();
    // Appends a line (masked) unless it repeats the newest one, drops the oldest beyond maxEntries and
    // writes the file. False when the file could not be written.
    bool add(const QString& line);
    const QStringList& entries() const { return lines; }
    QString path() const { return filePath; }

    // Walking with the arrow keys: older() from the newest, newer() back; the empty text past the newest.
    QString older();
    QString newer();
    void resetWalk() { walk = -1; }

private:
    bool save() const;

    QString filePath;
    QStringList lines;
    int walk = -1; // index into lines while walking, -1 = at the input line
};
