#pragma once
// The few places where Qt 5.15 and Qt 6 differ. Everything else is written once for both.

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QTextStream>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QStringDecoder>
#else
#include <QTextCodec>
#endif

namespace velmora::qtcompat
{

// Decodes bytes as UTF-8; *valid tells whether they were UTF-8 without a fault or a cut-off sequence.
inline QString decodeUtf8(const QByteArray& bytes, bool* valid)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    *valid = !decoder.hasError();
    return text;
#else
    QTextCodec::ConverterState state;
    QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    *valid = state.invalidChars == 0 && state.remainingChars == 0;
    return text;
#endif
}

// Makes a text stream read and write UTF-8 (Qt 6 streams do so already).
inline void setUtf8(QTextStream& stream)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    stream.setEncoding(QStringConverter::Utf8);
#else
    stream.setCodec("UTF-8");
#endif
}

// Makes an INI settings file read and write UTF-8 (Qt 6 does so already).
inline void setIniUtf8(QSettings& settings)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    Q_UNUSED(settings)
#else
    settings.setIniCodec("UTF-8");
#endif
}

// Chooses the 8-bit encoding QString::fromLocal8Bit applies, for tests of files written in one.
// Qt 6 always takes the system's (UTF-8 on Linux): there it changes nothing and returns false.
inline bool setLocal8BitEncoding(const QByteArray& name)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    Q_UNUSED(name)
    return false;
#else
    QTextCodec* codec = name.isEmpty() ? nullptr : QTextCodec::codecForName(name);
    if (!name.isEmpty() && !codec)
        return false;
    QTextCodec::setCodecForLocale(codec);
    return true;
#endif
}

} // namespace velmora::qtcompat
