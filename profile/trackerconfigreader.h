#pragma once
// Reads a command profile (root element tracker_config_2) into a TrackerConfig in one streaming pass.
//
// Construction does all the work; afterwards read hasError, errorText and config. The reader never
// deletes config: whoever takes it owns it (takeConfig() hands it over as a unique_ptr).
// A missing file gives no error and no config. XML errors stop reading and keep what was built; so do
// a path that is no regular file and a file larger than maxFileSize (error text "[0:0] ...").
// An invalid sensor schema is reported through reportSchemaError() and the rawdata is kept.

#include "profile/trackerconfig.h"

#include <QString>

#include <memory>

class QIODevice;

class TrackerConfigReader
{
public:
    explicit TrackerConfigReader(const QString& fileName);
    // Reads from an already opened device; fileName only fills TrackerConfig::fileName / directory.
    TrackerConfigReader(QIODevice* device, const QString& fileName);

    TrackerConfigReader(const TrackerConfigReader&) = delete;
    TrackerConfigReader& operator=(const TrackerConfigReader&) = delete;

    std::unique_ptr<TrackerConfig> takeConfig();

    // Files (and random-access devices) larger than this are refused with an error instead of being
    // read: the tree takes up to ~15 times the bytes of the file, so this bounds the memory a load uses.
    static constexpr qint64 maxFileSize = 16 * 1024 * 1024;

    bool hasError = false;
    QString errorText; // "[line:column] message"
    TrackerConfig* config = nullptr;

private:
    void read(QIODevice* device, const QString& fileName);
    void fail(qint64 line, qint64 column, const QString& message);
};
