#include "engine/paramfile.h"
#include "profile/qtcompat.h"

#include <QCoreApplication>

namespace velmora
{

namespace
{

const QLatin1String answerPrefix("+RESP:");

// "+ABCD,p3" -> "ABCD"
QString commandName(const QString& readSpec)
{
    return readSpec.mid(1, 4);
}

// "+ABCD,p3" -> 3; 0 when the read spec carries no position
int fieldPosition(const QString& readSpec)
{
    return readSpec.mid(5, 2) == QLatin1String(",p") ? readSpec.mid(7).toInt() : 0;
}

// A value read back from a line must be the value written: no field or name separator, no line break.
bool isRepresentable(const QString& value)
{
    for (const QChar c : value)
        if (c == QLatin1Char(',') || c == QLatin1Char(':') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            return false;
    return true;
}

} // namespace

ParamFileText composeParamFile(const QVector<ParamFileValue>& values)
{
    ParamFileText result;
    QString line;
    QString current;
    int nextPosition = 1; // the field of the current line that the next value fills
    for (const ParamFileValue& v : values) {
        if (!v.readSpec.startsWith(QLatin1Char('+')))
            continue; // "none": the value has no command to carry it
        // An answer line that came with CR LF leaves its CR on the last field: not part of the value.
        QString value = v.value;
        while (value.endsWith(QLatin1Char('\r')) || value.endsWith(QLatin1Char('\n')))
            value.chop(1);
        if (!isRepresentable(value)) {
            result.error =
                QCoreApplication::translate("MainWindow", "Значение параметра \"%1\" команды %2 содержит \",\", "
                                                          "\":\" или перевод строки и не может быть сохранено в файл.")
                    .arg(v.caption, v.readSpec.left(5));
            result.text.clear();
            return result;
        }
        const QString name = commandName(v.readSpec);
        if (line.isEmpty() || name != current) {
            if (!line.isEmpty())
                result.text += line + QLatin1String("\r\n");
            line = answerPrefix + name + QLatin1Char(',');
            current = name;
            nextPosition = 1;
        }
        // A parameter that is not stored leaves its field empty, so every value keeps its position
        // and an import writes it back into the same field (an empty field leaves the tracker's value).
        const int position = fieldPosition(v.readSpec);
        for (; position > nextPosition; ++nextPosition)
            line += QLatin1Char(',');
        line += value + QLatin1Char(',');
        ++nextPosition;
    }
    result.text += line;
    return result;
}

QByteArray encodeParamFile(const QString& text)
{
    return text.toUtf8();
}

QStringList decodeParamFileLines(const QByteArray& data)
{
    QByteArray bytes = data;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    bool utf8 = false;
    QString text = qtcompat::decodeUtf8(bytes, &utf8);
    if (!utf8)
        text = QString::fromLocal8Bit(bytes);

    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

ImportSelection selectImportLines(const QStringList& lines, const QSet<QString>& importable)
{
    const QLatin1String prefix("+RESP:");
    ImportSelection selection;
    for (const QString& line : lines) {
        if (!line.startsWith(prefix))
            continue;
        const QString name = QLatin1Char('+') + line.mid(prefix.size()).section(QLatin1Char(','), 0, 0);
        if (importable.contains(name)) {
            selection.accepted << line;
            continue;
        }
        ++selection.skipped;
        if (!selection.skippedNames.contains(name))
            selection.skippedNames << name;
    }
    return selection;
}

} // namespace velmora
