/*
 * Builds a synthetic tracker profile as XML in memory with QXmlStreamWriter and saves it to a
 * file. generateProfile opens the tracker_config_2 root and calls writeMode once per mode. Command
 * i lands in mode i % 3, ten commands per page. Expert pages wrap parameters in command elements
 * with timeouts, while simple and wizard pages write each parameter with its own read and write
 * spec. writeParameter picks string, integer or option by position, then an export_data block with
 * one finalize command and the sensors section close the document.
 */
#include "tools/profilegen/profilegen.h"

#include <QFile>
#include <QXmlStreamWriter>

namespace velmora
{

namespace
{

// writeMode counts commands in onPage and closes the page when this count is reached.
constexpr int commandsPerPage = 10;
// Indexed by mode number, so 0 is expert, 1 simple and 2 wizard; the checks mode == 0 and mode ==
// 2 in writeMode rely on this order.
const char* const modeElements[] = {"expert_mode", "simple_mode", "wizard_mode"};

// Position counts from 1. Stand-alone parameters get read and write specs of the form
// "<command>,p<position>", such as "+AAAB,p2" for position 2. Parameters inside an expert command
// element get no spec of their own.
void writeParameter(QXmlStreamWriter& xml, const QString& command, int position, bool standAlone)
{
    xml.writeStartElement(QStringLiteral("parameter"));
    xml.writeAttribute(QStringLiteral("description"), QStringLiteral("Параметр %1").arg(position));
    if (standAlone) {
        const QString spec = command + QStringLiteral(",p") + QString::number(position);
        xml.writeAttribute(QStringLiteral("read"), spec);
        xml.writeAttribute(QStringLiteral("write"), spec);
        xml.writeAttribute(QStringLiteral("storedata"), QStringLiteral("true"));
    }
    // The type cycles with position: 1 integer, 2 option, 3 string, 4 integer again. With three or
    // more parameters, every type appears under each command.
    switch (position % 3) {
    case 0:
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("string"));
        xml.writeAttribute(QStringLiteral("maxlen"), QStringLiteral("32"));
        xml.writeEndElement();
        return;
    case 1:
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("integer"));
        xml.writeAttribute(QStringLiteral("minvalue"), QStringLiteral("0"));
        xml.writeAttribute(QStringLiteral("maxvalue"), QStringLiteral("65535"));
        // The default is ten times the position, so position 4 gives 40 and position 1000, the
        // tool's cap, gives 10000, both inside 0..65535.
        xml.writeAttribute(QStringLiteral("defaultvalue"), QString::number(position * 10));
        xml.writeAttribute(QStringLiteral("suffix"), QStringLiteral("с"));
        xml.writeEndElement();
        return;
    default:
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("option"));
        xml.writeAttribute(QStringLiteral("defaultvalue"), QStringLiteral("1"));
        // Three options with ids and values 0, 1 and 2; the default of 1 selects the middle one.
        for (int o = 0; o < 3; ++o) {
            xml.writeEmptyElement(QStringLiteral("option"));
            xml.writeAttribute(QStringLiteral("id"), QString::number(o));
            xml.writeAttribute(QStringLiteral("value"), QString::number(o));
            xml.writeAttribute(QStringLiteral("text"), QStringLiteral("Вариант %1").arg(o));
        }
        xml.writeEndElement();
        return;
    }
}

// Expert pages carry command elements; simple and wizard pages carry the same fields stand-alone.
void writeMode(QXmlStreamWriter& xml, int mode, int commands, int parameters)
{
    xml.writeStartElement(QLatin1String(modeElements[mode]));
    int onPage = 0;
    int page = 0;
    // Mode m takes indices m, m+3, m+6 and so on. With 10 commands, expert gets 0,3,6,9, simple
    // gets 1,4,7 and wizard gets 2,5,8, so each command appears in exactly one mode.
    for (int i = mode; i < commands; i += 3) {
        // A page opens only when a command needs it, so a mode with no commands writes an empty
        // mode element with no page.
        if (onPage == 0) {
            xml.writeStartElement(QStringLiteral("page"));
            xml.writeAttribute(QStringLiteral("id"), QString::number(page));
            xml.writeAttribute(QStringLiteral("name"), QStringLiteral("Страница %1").arg(page));
            if (mode == 2) {
                xml.writeStartElement(QStringLiteral("picture"));
                xml.writeAttribute(QStringLiteral("name"), QStringLiteral("pictures/wiz_default.png"));
                xml.writeEmptyElement(QStringLiteral("condition"));
                xml.writeAttribute(QStringLiteral("field"), QStringLiteral("default"));
                xml.writeEndElement();
            }
        }
        // Simple and wizard fields reuse the same command name in their specs, so each spec points
        // at the command of this index.
        const QString name = generatedCommandName(i);
        if (mode == 0) {
            xml.writeStartElement(QStringLiteral("command"));
            xml.writeAttribute(QStringLiteral("command"), name);
            xml.writeAttribute(QStringLiteral("description"), QStringLiteral("Команда %1").arg(i));
            xml.writeAttribute(QStringLiteral("storedata"), QStringLiteral("true"));
            xml.writeAttribute(QStringLiteral("readtimeout"), QStringLiteral("1000"));
            xml.writeAttribute(QStringLiteral("writetimeout"), QStringLiteral("2000"));
            for (int p = 1; p <= parameters; ++p)
                writeParameter(xml, name, p, false);
            xml.writeEndElement();
        } else {
            for (int p = 1; p <= parameters; ++p)
                writeParameter(xml, name, p, true);
        }
        // Example: 25 expert commands give pages 0, 1 and 2 holding 10, 10 and 5 commands.
        if (++onPage == commandsPerPage) {
            xml.writeEndElement(); // page
            onPage = 0;
            ++page;
        }
    }
    // Closes a last, partly filled page; when the count was a multiple of ten, the loop already
    // closed it and onPage is 0.
    if (onPage)
        xml.writeEndElement();
    xml.writeEndElement();
}

// Writes one rawdata entry with id 1 and its schema string as given, plus row 1 showing the eight
// fields a to h as decimal.
void writeSensors(QXmlStreamWriter& xml)
{
    xml.writeStartElement(QStringLiteral("sensors"));
    xml.writeStartElement(QStringLiteral("decode_data"));
    xml.writeEmptyElement(QStringLiteral("rawdata"));
    xml.writeAttribute(QStringLiteral("id"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("schema"), QStringLiteral("CcSsLlFZ8|a,b,c,d,e,f,g,h"));
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("place_data"));
    xml.writeStartElement(QStringLiteral("row"));
    xml.writeAttribute(QStringLiteral("id"), QStringLiteral("1"));
    for (const char* field : {"a", "b", "c", "d", "e", "f", "g", "h"}) {
        xml.writeEmptyElement(QStringLiteral("display"));
        xml.writeAttribute(QStringLiteral("comment"), QLatin1String(field));
        xml.writeAttribute(QStringLiteral("display_as"), QStringLiteral("decimal"));
        xml.writeAttribute(QStringLiteral("field"), QLatin1String(field));
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
}

} // namespace

// Starts from five '+' characters and overwrites positions 4 down to 1 with base-36 digits, least
// significant last, so position 0 stays '+'. Index 0 gives "+AAAA" and 37 gives "+AABB". Only four
// digits are kept, so names repeat from 36^4 = 1679616, above the tool's cap of a million.
QString generatedCommandName(int index)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString name(5, QLatin1Char('+'));
    for (int k = 4; k >= 1; --k) {
        name[k] = QLatin1Char(digits[index % 36]);
        index /= 36;
    }
    return name;
}

// The writer fills the byte array in memory, with auto-formatting at a two-space indent.
QByteArray generateProfile(int commands, int parametersPerCommand)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("tracker_config_2"));
    for (int mode = 0; mode < 3; ++mode)
        writeMode(xml, mode, commands, parametersPerCommand);
    // export_data holds a single finalize command, and the sensors section follows it inside the
    // root.
    xml.writeStartElement(QStringLiteral("export_data"));
    xml.writeStartElement(QStringLiteral("finalize_commands"));
    xml.writeEmptyElement(QStringLiteral("command"));
    xml.writeAttribute(QStringLiteral("command"), QStringLiteral("+RESP:NETR,1"));
    xml.writeEndElement();
    xml.writeEndElement();
    writeSensors(xml);
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

// The file is truncated before generation. Success needs every byte written and a successful
// flush.
bool writeGeneratedProfile(const QString& fileName, int commands, int parametersPerCommand)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = generateProfile(commands, parametersPerCommand);
    return file.write(bytes) == bytes.size() && file.flush();
}

} // namespace velmora
