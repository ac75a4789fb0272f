#ifndef VELMORA_FORMS_ABOUTFORM_H
#define VELMORA_FORMS_ABOUTFORM_H

#include <QDialog>
#include <QString>

namespace Ui
{
class aboutform;
}

// The about dialog. Its logo, caption and lines come from "about_config_<lang>.xml" beside the
// executable; without that file the dialog shows only its frame and the OK button.
class aboutform : public QDialog
{
    Q_OBJECT

public:
    aboutform(QWidget* parent, const QString& lang);
    ~aboutform() override;

    // The about file looked for in the application directory for this language.
    static QString aboutFilePath(const QString& lang);

private:
    void readAboutFile(const QString& path);
    void addCaption(const QString& text);
    void addLine(const QString& text, const QString& style, const QString& href);
    void showLogo(const QString& fileName);

    Ui::aboutform* ui;
};

#endif // VELMORA_FORMS_ABOUTFORM_H
