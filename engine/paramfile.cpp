#include "engine/paramfile.h"

#include <QCoreApplication>
#include <QTextCodec>

namespace velmora {

namespace {

const QLatin1String answerPrefix("+RESP:");

// "+ABCD,p3" -> "ABCD"
QString commandName(const QString& readSpec)
{
    return readSpec.mid(1, 4);
}

} // namespace

ParamFileText composeParamFile(const QVector<ParamFileValue>& values)
{
    ParamFileText result;
    QString line;
    QString current;
    bool first = true;
    for (const ParamFileValue& v : values) {
        if (!v.readSpec.startsWith(QLatin1Char('+')))
            continue; // "none": the value has no command to carry it
        const QString name = commandName(v.readSpec);
        if (v.value.contains(QLatin1Char(',')) || v.value.contains(QLatin1Char(':'))) {
            result.error = QCoreApplication::translate("MainWindow",
                                                       "Значение параметра \"%1\" команды %2 содержит \",\" "
                                                       "или \":\" и не может быть сохранено в файл.")
                               .arg(v.caption, v.readSpec.left(5));
            result.text.clear();
            return result;
        }
        if (!first && name == current) {
            line += v.value + QLatin1Char(',');
            continue;
        }
        if (!line.isEmpty())
            result.text += line + QLatin1String("\r\n");
        line = answerPrefix + name + QLatin1Char(',') + v.value + QLatin1Char(',');
        current = name;
        first = false;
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
    QTextCodec::ConverterState state;
    QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0)
        text = QString::fromLocal8Bit(bytes);

    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString paramLineCommand(const QString& line, const QString& password)
{
    if (!line.startsWith(answerPrefix))
        return QString();
    const QString body = line.section(QLatin1Char(':'), 1, 1);
    QStringList fields = body.split(QLatin1Char(','));
    const QString name = fields.takeFirst();
    return QLatin1String("AT+") + name + QLatin1Char('=') + password + QLatin1Char(',') +
           fields.join(QLatin1Char(','));
}

} // namespace velmora
