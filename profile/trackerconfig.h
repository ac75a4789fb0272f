#pragma once
// The loaded command profile: a tree of plain records under one TrackerConfig.
//
// Ownership: every list holds raw pointers in document order and the record that holds a list owns
// what is in it; TrackerConfig owns the whole tree, so deleting it frees every record. Records that the
// reader created but filed nowhere (a page outside the modes, a mode element replaced by a later one)
// are kept in TrackerConfig::detachedRecords and freed with it. Records are not copyable.
//
// Profile values stay the strings written in the XML (absent attribute = empty string); only the ids
// of page, row and rawdata are integers.

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

class QLabel;

struct ConfigOption {
    QString id;
    QString value;
    QString text;
};

// Common head of the page items; switch on kind (1 = ConfigParameter, 2 = ConfigCommand).
struct ConfigItem {
    enum Kind { ParameterKind = 1, CommandKind = 2 };
    explicit ConfigItem(int k) : kind(k) {}
    virtual ~ConfigItem() = default;
    ConfigItem(const ConfigItem&) = delete;
    ConfigItem& operator=(const ConfigItem&) = delete;

    qint32 kind;
};

struct ConfigParameter : ConfigItem {
    ConfigParameter() : ConfigItem(ParameterKind) {}
    ~ConfigParameter() override;

    QString description;
    QString storedata;
    QString type;
    QString suffix;
    QString optional;
    QString defaultvalue;
    QString read;
    QString write;
    QString maxlen;
    QString minvalue;
    QString maxvalue;
    QString onchar_mask;
    QString onleave_mask;
    QString readonly;
    QString currentValue; // runtime: last value received from the tracker
    QString passwordmode;
    QString readtimeout;
    QString writetimeout;
    QString secret; // "true": the value is a secret (a password) and is masked wherever it is logged
    QList<ConfigOption*> options;
    qint64 line = 0; // line of the element in the profile file, for load-time messages
};

struct ConfigCommand : ConfigItem {
    ConfigCommand() : ConfigItem(CommandKind) {}
    ~ConfigCommand() override;

    QString description;
    QString command;
    QString polldata;
    QString exportdata;
    QString storedata;
    QString maxindex;
    QString pollprocessor;
    QString passwordmode;
    QString readtimeout;
    QString writetimeout;
    QString table_headers;
    QString table_width;
    QString identity; // "true": the command's first field tells one tracker from another (backup folders)
    QList<ConfigParameter*> parameters;
};

struct PictureCondition {
    QString field;
    QString from;
    QString to;
};

struct ConfigPicture {
    ConfigPicture() = default;
    ~ConfigPicture();
    ConfigPicture(const ConfigPicture&) = delete;
    ConfigPicture& operator=(const ConfigPicture&) = delete;

    QString name;
    QList<PictureCondition*> conditions;
};

struct ConfigPage {
    ConfigPage() = default;
    ~ConfigPage();
    ConfigPage(const ConfigPage&) = delete;
    ConfigPage& operator=(const ConfigPage&) = delete;

    qint32 id = -1;
    QString name;
    QList<ConfigItem*> items;
    QList<ConfigPicture*> pictures;
};

struct ConfigMode {
    ConfigMode() = default;
    ~ConfigMode();
    ConfigMode(const ConfigMode&) = delete;
    ConfigMode& operator=(const ConfigMode&) = delete;

    QList<ConfigPage*> pages;
};

struct RawDataFormat {
    qint32 id = -1;
    QString schema;
};

struct SensorDisplay {
    SensorDisplay() = default;
    ~SensorDisplay();
    SensorDisplay(const SensorDisplay&) = delete;
    SensorDisplay& operator=(const SensorDisplay&) = delete;

    QString comment;
    QString display_as;
    QString unit;
    QString field;
    QString multiplier;
    QString valid_range_min;
    QString valid_range_max;
    QList<ConfigOption*> options;
    QLabel* valueLabel = nullptr; // runtime: set by the sensor view, owned by its widget parent
};

struct SensorRow {
    SensorRow() = default;
    ~SensorRow();
    SensorRow(const SensorRow&) = delete;
    SensorRow& operator=(const SensorRow&) = delete;

    qint32 id = -1;
    QList<SensorDisplay*> displays;
};

struct SensorsConfig {
    SensorsConfig() = default;
    ~SensorsConfig();
    SensorsConfig(const SensorsConfig&) = delete;
    SensorsConfig& operator=(const SensorsConfig&) = delete;

    QList<RawDataFormat*> decodeData;
    QList<SensorRow*> placeData;
};

struct ExportData {
    ExportData() = default;
    ~ExportData();
    ExportData(const ExportData&) = delete;
    ExportData& operator=(const ExportData&) = delete;

    QList<ConfigCommand*>* finalizeCommands = nullptr; // null until finalize_commands was met
};

// One decoded field of a sensor block (see sensorschema.h).
struct SchemaField {
    QString type; // the schema type token, e.g. "S" or "Z16"
    QString name;
    QByteArray bytes;
};

struct TrackerConfig {
    TrackerConfig() = default;
    ~TrackerConfig();
    TrackerConfig(const TrackerConfig&) = delete;
    TrackerConfig& operator=(const TrackerConfig&) = delete;

    bool sensorsBuilt = false;
    SensorsConfig* sensors = nullptr;
    bool wizardBuilt = false;
    ConfigMode* wizard = nullptr;
    bool simpleBuilt = false;
    ConfigMode* simple = nullptr;
    bool expertBuilt = false;
    ConfigMode* expert = nullptr;
    ExportData* exportData = nullptr;
    bool hasExportData = false;
    QString fileName;
    QString directory; // absolute; pictures are looked up as directory + "/" + name

    // Records the file created but that belong to no list of the tree. Only the reader adds to it.
    template <typename T> T* keepDetached(T* record)
    {
        detachedRecords.emplace_back(record); // shared_ptr<void> remembers T's destructor
        return record;
    }
    std::vector<std::shared_ptr<void>> detachedRecords;
};
