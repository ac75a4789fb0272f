// velmora-screenshots <folder> [ru|en ...]
// Connects the window to the simulated tracker over USB HID with the sample profile and saves a picture
// of each page (start page, an error box, simple and expert mode, a refused command, writes not stored,
// the wait for a silent tracker, the wizard, sensors, parameter files, firmware, the open event log) per language into
// <folder>, named <lang>_<nn>_<page>.png. Needs a display: scripts/screenshots.sh runs it under Xvfb.

#include "tests/e2e/e2efixture.h"

#include <QDir>
#include <QSettings>
#include <QTextStream>

namespace
{

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Lets the window paint and the tracker answer for a while.
void pause(int ms)
{
    QTest::qWait(ms);
}

bool waitFor(const std::function<bool()>& condition, int ms = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// The set button (or its read button beside it) of the expert command element of this command ("+ABCD").
QPushButton* commandButton(const MainWindow& window, const QString& command, bool setButton)
{
    for (QPushButton* set : window.findChildren<QPushButton*>()) {
        if (!set->objectName().startsWith(QLatin1String("C_EXP")) || set->accessibleDescription() != command)
            continue;
        if (setButton)
            return set;
        for (QPushButton* b : window.findChildren<QPushButton*>(set->objectName()))
            if (b != set)
                return b;
    }
    static QPushButton none;
    return &none;
}

class Photographer
{
public:
    Photographer(const QString& folder, const QString& lang) : folder(folder), lang(lang) {}

    void shoot(QWidget* w, const QString& name)
    {
        // A page is shown at rest: the commands it asked for are done and the progress bar is gone.
        if (QWidget* bar = w->findChild<QWidget*>(QStringLiteral("pbSendCommands")))
            waitFor([bar] { return bar->isHidden(); }, 10000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        pause(150);
        const QString path = QDir(folder).filePath(
            QStringLiteral("%1_%2_%3.png").arg(lang).arg(++count, 2, 10, QLatin1Char('0')).arg(name));
        w->grab().save(path);
        out() << path << "\n";
        out().flush();
    }

    // Photographs the next modal window (a box or a dialog) once it is up, then lets `finish` close it.
    void shootModal(const QString& name, const std::function<void(QWidget*)>& finish)
    {
        auto* timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [this, timer, name, finish] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            shoot(modal, name);
            finish(modal);
        });
        timer->start();
    }

private:
    QString folder;
    QString lang;
    int count = 0;
};

bool photographLanguage(const QString& folder, const QString& lang, const QString& profile)
{
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    {
        QSettings settings(QStringLiteral("./velmora_config.ini"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Base/Lang"), lang);
        settings.setValue(QStringLiteral("Base/ConnType"), 1);
    }
    trackersim::DeviceModel model;
    QString error;
    if (!trackersim::loadDeviceModel(profile, &model, &error)) {
        out() << "cannot load the profile: " << error << "\n";
        return false;
    }
    trackersim::TrackerDevice device(model);
    trackersim::SimHidApi hid;
    hid.addTracker(device, L"VLM000123");
    velmora::setHidApi(&hid);

    Photographer camera(folder, lang);
    auto window = std::make_unique<MainWindow>();
    window->eventLog().setFilePath(work.filePath(QStringLiteral("main.log")));
    window->resize(959, 733);
    window->show();
    e2e::takePasswordsOf(device, *window);
    auto* ids = window->findChild<QComboBox*>(QStringLiteral("cbHidIds"));
    if (!waitFor([ids] { return ids->findText(QStringLiteral("VLM000123")) >= 0; })) {
        out() << "the simulated tracker was not offered\n";
        return false;
    }
    ids->setCurrentIndex(ids->findText(QStringLiteral("VLM000123")));
    camera.shoot(window.get(), QStringLiteral("start"));

    // An error box: a profile that is not there.
    e2e::chooseProfile(*window, work.filePath(QStringLiteral("missing.xml")));
    camera.shootModal(QStringLiteral("error"), [](QWidget* box) { static_cast<QDialog*>(box)->accept(); });
    e2e::button(*window, "bConnect")->click();

    e2e::chooseProfile(*window, profile);
    e2e::button(*window, "bConnect")->click();
    const auto waitUntilIdle = [&] { return waitFor([&] { return e2e::windowIdle(*window, e2e::hidType); }, 60000); };
    if (!waitFor([&] { return e2e::button(*window, "bDisconnect")->isVisible(); }) || !waitUntilIdle()) {
        out() << "the window did not connect\n";
        return false;
    }
    e2e::button(*window, "bSimpleMode")->click();
    camera.shoot(window.get(), QStringLiteral("simple"));
    e2e::button(*window, "bExpertMode")->click();
    camera.shoot(window.get(), QStringLiteral("expert"));
    auto* expertTabs = window->findChild<QTabWidget*>(QStringLiteral("twExpertMode"));
    expertTabs->setCurrentIndex(expertTabs->count() - 1);
    camera.shoot(window.get(), QStringLiteral("expert_last_tab"));

    // A refused command: the box explains it (a wrong master password for the password change).
    auto* master = window->findChild<QLineEdit*>(QStringLiteral("lePasswordMaster"));
    const QString masterPassword = master->text();
    master->setText(QStringLiteral("0000"));
    camera.shootModal(QStringLiteral("refused"), [](QWidget* box) {
        if (auto* message = qobject_cast<QMessageBox*>(box))
            message->button(QMessageBox::Cancel)->click();
    });
    commandButton(*window, QStringLiteral("+PSWD"), true)->click();
    waitUntilIdle();
    master->setText(masterPassword);
    expertTabs->setCurrentIndex(1);

    // A write the tracker accepted and nothing stored yet.
    commandButton(*window, QStringLiteral("+APNS"), true)->click();
    waitUntilIdle();
    waitFor([&] { return window->findChild<QLabel*>(QStringLiteral("lStoreState"))->isVisible(); });
    camera.shoot(window.get(), QStringLiteral("not_stored"));

    // A tracker that does not answer: the wait and its cancel button.
    device.injectFault(trackersim::Fault::DropAnswer, 5, QStringLiteral("AT+APNS=?"));
    commandButton(*window, QStringLiteral("+APNS"), false)->click();
    auto* waitLabel = window->findChild<QLabel*>(QStringLiteral("lWaitState"));
    waitFor([&] { return waitLabel->isVisible(); }, 5000);
    pause(1200); // a second or two counted
    camera.shoot(window.get(), QStringLiteral("waiting"));
    window->findChild<QPushButton*>(QStringLiteral("bCancelWait"))->click();
    device.clearFaults();
    e2e::button(*window, "bSaveState")->click();
    waitUntilIdle();
    expertTabs->setCurrentIndex(0);

    camera.shootModal(QStringLiteral("wizard"), [](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    e2e::button(*window, "bWizardMode")->click();

    e2e::button(*window, "bSensorData")->click();
    // The grid shows "-" until the first report came.
    waitFor([&] {
        for (QLabel* value : e2e::sensorValueLabels(*window))
            if (!value->text().isEmpty() && value->text() != QLatin1String("-"))
                return true;
        return false;
    });
    camera.shoot(window.get(), QStringLiteral("sensors"));
    e2e::button(*window, "bParams")->click();
    camera.shoot(window.get(), QStringLiteral("files"));
    window->findChild<QLineEdit*>(QStringLiteral("leFwFileName"))->setText(work.filePath(QStringLiteral("image.bin")));
    e2e::button(*window, "bFirmware")->click();
    camera.shoot(window.get(), QStringLiteral("firmware"));
    e2e::button(*window, "bLogShow")->click();
    camera.shoot(window.get(), QStringLiteral("log"));

    e2e::disconnectIfConnected(*window);
    window.reset();
    velmora::setHidApi(nullptr);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        out() << "usage: velmora-screenshots <folder> [ru|en ...]\n";
        return 2;
    }
    const QString folder = QDir(args.at(1)).absolutePath();
    QDir().mkpath(folder);
    QStringList languages = args.mid(2);
    if (languages.isEmpty())
        languages = QStringList{QStringLiteral("ru"), QStringLiteral("en")};
    const QString profile = QCoreApplication::applicationDirPath() + QStringLiteral("/cmdprofile.xml");
    // The profile names its wizard pictures relative to the working directory: work from a copy beside them.
    const QString startDir = QDir::currentPath();
    bool ok = true;
    for (const QString& lang : languages)
        ok = photographLanguage(folder, lang, profile) && ok;
    QDir::setCurrent(startDir);
    return ok ? 0 : 1;
}
