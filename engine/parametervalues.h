#pragma once
// The value of every parameter of the loaded profile, keyed by the tracker field it stands for (the read
// spec "+ABCD,p2", or the command field / write spec of a field that cannot be read), and where each
// value came from. Editors of one field in several modes share one value here, so they follow each other
// by value; an answer line or a parameter file line sets the values of its command's fields.

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class ParameterValues : public QObject
{
    Q_OBJECT
public:
    enum class Origin {
        Default, // the profile's default value: nothing known of the tracker yet
        Read,    // the tracker answered it
        Edited,  // the user changed it since
        Loaded,  // a parameter file put it here
        Written, // the tracker accepted it, but no store command followed yet
        Stored,  // written and stored in the tracker
    };

    explicit ParameterValues(QObject* parent = nullptr);

    // Forgets every field (the profile went).
    void clear();
    // Files a field with its initial value; a field already filed keeps its value.
    void addField(const QString& key, const QString& initial);
    bool contains(const QString& key) const;
    QStringList keys() const; // in the order the fields were filed

    QString value(const QString& key) const;
    // The value the tracker was last known to hold (an answer, or a loaded file): a save skips writes of
    // values equal to it.
    QString trackerValue(const QString& key) const;
    Origin origin(const QString& key) const;
    // The value the tracker itself last reported (an answer) or accepted (a write); false when the tracker
    // has told nothing of the field yet. A parameter file does not change it.
    bool readValue(const QString& key, QString* value) const;

    // A value the user chose; emits valueChanged when it differs from the value held.
    void setValue(const QString& key, const QString& value);

    // Where an answer-form line comes from.
    enum class LineSource {
        Tracker, // every field of the line counts, empty ones too
        File,    // an empty field was not stored: it leaves that field's value as it is
    };
    // Sets every filed field of the line's command from the line; returns how many fields it set.
    // Error answers ("+RESP:NAME,ERROR,<reason>,...") set nothing; a lone "ERROR" is a value.
    int applyAnswer(const QString& line, LineSource source = LineSource::Tracker);

    // The tracker accepted a write of these fields / stored what was written.
    void markWritten(const QStringList& keys);
    void markStored();

    // "Not stored in the tracker": fields written since the last store command, in filing order.
    QStringList writtenNotStored() const;
    // Fields whose value the tracker does not hold as far as is known (edited, loaded or written).
    QStringList notInTracker() const;

signals:
    void valueChanged(const QString& key, const QString& value);

private:
    struct Field {
        QString value;
        QString trackerValue;
        QString readValue;
        bool read = false;
        Origin origin = Origin::Default;
    };
    Field* find(const QString& key);

    QHash<QString, Field> fields;
    QStringList order;
    QHash<QString, QStringList> byCommand; // "+ABCD" -> keys of its fields
};
