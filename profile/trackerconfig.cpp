/*
 * Destructors that free the lists each record owns. Deleting a TrackerConfig therefore frees the
 * tree from the top down.
 */
#include "profile/trackerconfig.h"

#include <QtAlgorithms>

ConfigParameter::~ConfigParameter()
{
    qDeleteAll(options);
}

ConfigCommand::~ConfigCommand()
{
    qDeleteAll(parameters);
}

ConfigPicture::~ConfigPicture()
{
    qDeleteAll(conditions);
}

ConfigPage::~ConfigPage()
{
    qDeleteAll(items);
    qDeleteAll(pictures);
}

ConfigMode::~ConfigMode()
{
    qDeleteAll(pages);
}

SensorDisplay::~SensorDisplay()
{
    qDeleteAll(options);
}

SensorRow::~SensorRow()
{
    qDeleteAll(displays);
}

SensorsConfig::~SensorsConfig()
{
    qDeleteAll(decodeData);
    qDeleteAll(placeData);
}

ExportData::~ExportData()
{
    // finalizeCommands is itself on the heap and may be null. Its commands and the list are freed
    // only when it exists.
    if (finalizeCommands) {
        qDeleteAll(*finalizeCommands);
        delete finalizeCommands;
    }
}

TrackerConfig::~TrackerConfig()
{
    delete sensors;
    delete wizard;
    delete simple;
    delete expert;
    delete exportData;
    // detachedRecords frees itself; nothing in the tree points into it.
}
