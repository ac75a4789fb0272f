// Feeds arbitrary bytes to the profile reader and the sensor block decoder. Every record of the tree
// is visited (so a dangling pointer shows up) and the tree is freed (so a leak shows up).
#include "profile/sensorschema.h"
#include "profile/trackerconfigreader.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

namespace
{

// Installed as the Qt message handler, so warnings raised by malformed input print nothing during
// runs.
void silent(QtMsgType, const QMessageLogContext&, const QString&) {}

size_t visit(const TrackerConfig& config)
{
    size_t n = 0;
    // Only the three mode pointers are checked for null; pages, pictures, items and parameters are
    // dereferenced as given.
    for (const ConfigMode* mode : {config.wizard, config.simple, config.expert}) {
        if (!mode)
            continue;
        for (const ConfigPage* page : mode->pages) {
            n += size_t(page->name.size());
            for (const ConfigPicture* picture : page->pictures)
                n += size_t(picture->conditions.size());
            for (const ConfigItem* item : page->items) {
                // The kind decides the downcast: command items are walked through their
                // parameters, and all other items are read as ConfigParameter.
                if (item->kind == ConfigItem::CommandKind) {
                    for (const ConfigParameter* p : static_cast<const ConfigCommand*>(item)->parameters)
                        n += size_t(p->options.size() + p->readtimeout.size());
                } else {
                    n += size_t(static_cast<const ConfigParameter*>(item)->options.size());
                }
            }
        }
    }
    if (config.exportData && config.exportData->finalizeCommands)
        for (const ConfigCommand* c : *config.exportData->finalizeCommands)
            n += size_t(c->command.size());
    // Summing sizes forces every visited field to be read; the caller discards the total.
    return n;
}

void decode(const QString& schema, const QByteArray& payload)
{
    isSchemaValid(schema);
    for (const SchemaField& field : decodeSensorBlock(schema, payload)) {
        schemaFieldValue(field);
        schemaFieldText(field);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The handlers are installed once per process, on the first input, by this static initializer.
    static const bool initialised = [] {
        qInstallMessageHandler(silent);
        setSchemaErrorReporter([](const QString&) {});
        return true;
    }();
    (void)initialised;

    // fromRawData wraps the fuzzer's bytes without copying them.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TrackerConfigReader reader(&buffer, QStringLiteral("fuzz.xml"));
    std::unique_ptr<TrackerConfig> config = reader.takeConfig();
    if (config) {
        visit(*config);
        if (config->sensors) {
            // Up to the last 64 bytes serve as a sensor block. If findRawDataFormat picks a
            // format, the block is decoded without its first byte.
            const QByteArray block = bytes.right(64);
            if (const RawDataFormat* format = findRawDataFormat(config->sensors, block))
                decode(format->schema, block.mid(1));
        }
    }

    // The first line as a schema, the rest as the payload.
    const int newline = bytes.indexOf('\n');
    // A newline at index 512 or later skips this decode. For "a,b\nxyz" the schema is "a,b" and
    // the payload is "xyz".
    if (newline >= 0 && newline < 512)
        decode(QString::fromUtf8(bytes.left(newline)), bytes.mid(newline + 1));
    return 0;
}
