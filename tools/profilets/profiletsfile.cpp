/*
 * Reads and writes the Qt Linguist .ts XML of a profile's texts. readTranslations pulls the
 * language and the source/translation pairs of the context named by profiletr::context() from an
 * existing file. composeTs writes one context of that name, with a message per source, reusing
 * those pairs. Feeding the first into the second keeps finished translations across runs and drops
 * sources that are gone.
 */
#include "profiletsfile.h"

#include "profile/profiletranslation.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace profilets
{

// A missing or unreadable file gives an empty map and leaves *language untouched. Start elements
// are walked flatly: name sets the current context, source sets the current source, and each
// translation pairs with the last source seen.
QHash<QString, QString> readTranslations(const QString& tsPath, QString* language)
{
    QHash<QString, QString> known;
    QFile file(tsPath);
    if (!file.open(QIODevice::ReadOnly))
        return known;
    QXmlStreamReader xml(&file);
    QString contextName;
    QString source;
    while (!xml.atEnd()) {
        // A false return at an end element just moves on to the next token until the document
        // ends.
        if (!xml.readNextStartElement())
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("TS")) {
            if (language)
                *language = xml.attributes().value(QLatin1String("language")).toString();
        } else if (name == QLatin1String("name")) {
            contextName = xml.readElementText();
        } else if (name == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            const QString translation = xml.readElementText();
            // Empty (unfinished) translations and other contexts are skipped. A repeated source
            // keeps the last translation read.
            if (contextName == QLatin1String(profiletr::context()) && !translation.isEmpty())
                known.insert(source, translation);
        }
    }
    return known;
}

// Sources are written in the given order. An empty language leaves the attribute out, and the
// source language is always "ru".
QByteArray composeTs(const QStringList& sources, const QHash<QString, QString>& known, const QString& language)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartDocument();
    xml.writeDTD(QStringLiteral("<!DOCTYPE TS>"));
    xml.writeStartElement(QStringLiteral("TS"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("2.1"));
    if (!language.isEmpty())
        xml.writeAttribute(QStringLiteral("language"), language);
    xml.writeAttribute(QStringLiteral("sourcelanguage"), QStringLiteral("ru"));
    xml.writeStartElement(QStringLiteral("context"));
    xml.writeTextElement(QStringLiteral("name"), QLatin1String(profiletr::context()));
    for (const QString& source : sources) {
        xml.writeStartElement(QStringLiteral("message"));
        xml.writeTextElement(QStringLiteral("source"), source);
        xml.writeStartElement(QStringLiteral("translation"));
        const QString translation = known.value(source);
        // A source absent from known, or mapped to an empty text, becomes an empty translation
        // marked type="unfinished".
        if (translation.isEmpty())
            xml.writeAttribute(QStringLiteral("type"), QStringLiteral("unfinished"));
        else
            xml.writeCharacters(translation);
        xml.writeEndElement();
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

} // namespace profilets
