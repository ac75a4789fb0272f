/*
 * Builds the about dialog from a per-language XML file. The constructor locates the file with
 * aboutFilePath, and readAboutFile walks it once, turning each logo, caption and line element into
 * widgets. Captions and lines are appended to verticalLayout_4 in document order, each as a
 * fixed-width wrapping label owned by the dialog. A missing or unreadable file, or the first XML
 * error, stops the walk and keeps whatever was already added.
 */
#include "forms/aboutform.h"
#include "profile/installpaths.h"

#include "ui_aboutform.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QXmlStreamReader>

namespace
{

constexpr int kLabelWidth = 300; // px, every caption and line wraps inside this width
constexpr int kLogoWidth = 150;  // px, the logo is scaled to this width

} // namespace

aboutform::aboutform(QWidget* parent, const QString& lang) : QDialog(parent), ui(new Ui::aboutform)
{
    ui->setupUi(this);
    readAboutFile(aboutFilePath(lang));
}

aboutform::~aboutform()
{
    delete ui;
}

QString aboutform::aboutFilePath(const QString& lang)
{
    // For lang "ru" the name passed to programFile is about_config_ru.xml.
    return velmora::programFile(QStringLiteral("about_config_") + lang + QStringLiteral(".xml"));
}

void aboutform::readAboutFile(const QString& path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd() && !xml.hasError()) {
        xml.readNext();
        if (xml.hasError()) {
            qDebug() << "has error:" << xml.errorString();
            break;
        }
        // End elements, text and other tokens are skipped, and unknown element names fall through
        // the chain below and add nothing.
        if (!xml.isStartElement() || xml.name().isEmpty())
            continue;
        if (xml.name() == QLatin1String("logo")) {
            // The element's text is the next token; an element with no text yields an empty string
            // here.
            xml.readNext();
            showLogo(xml.text().toString());
        } else if (xml.name() == QLatin1String("caption")) {
            xml.readNext();
            addCaption(xml.text().toString());
        } else if (xml.name() == QLatin1String("line")) {
            // Attributes are read before readNext, because after it the reader sits on the text
            // token and no longer exposes them.
            const QXmlStreamAttributes attributes = xml.attributes();
            const QString style = attributes.value(QLatin1String("style")).toString();
            const QString href = attributes.value(QLatin1String("href")).toString();
            xml.readNext();
            addLine(xml.text().toString(), style, href);
        }
    }
}

void aboutform::showLogo(const QString& fileName)
{
    const QPixmap picture(velmora::programFile(fileName));
    // A name that loads no image clears the label rather than leaving an earlier logo in place.
    if (picture.isNull()) {
        ui->lPicture->clear();
        return;
    }
    ui->lPicture->setPixmap(picture.scaledToWidth(kLogoWidth, Qt::SmoothTransformation));
}

void aboutform::addCaption(const QString& text)
{
    auto* label = new QLabel(text, this);
    label->setFixedWidth(kLabelWidth);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    QFont font = label->font();
    font.setPointSize(12);
    font.setWeight(QFont::Bold);
    label->setFont(font);
    ui->verticalLayout_4->addWidget(label);
}

void aboutform::addLine(const QString& text, const QString& style, const QString& href)
{
    auto* label = new QLabel(this);
    label->setFixedWidth(kLabelWidth);
    label->setWordWrap(true);
    // A style other than "bold" or "anchor" gives a plain line of normal weight.
    if (style == QLatin1String("bold")) {
        QFont font = label->font();
        font.setWeight(QFont::Bold);
        label->setFont(font);
    }
    if (style == QLatin1String("anchor")) {
        label->setTextFormat(Qt::RichText);
        label->setOpenExternalLinks(true);
        // Both parts are escaped so that the file's text cannot add markup of its own.
        label->setText(QStringLiteral("<a href=\"") + href.toHtmlEscaped() + QStringLiteral("\">") +
                       text.toHtmlEscaped() + QStringLiteral("</a>"));
    } else {
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
    }
    ui->verticalLayout_4->addWidget(label);
}
