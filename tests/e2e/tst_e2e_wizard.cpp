// The wizard end to end: the window connected to the simulated tracker over the serial line with the
// sample profile (beside it, pictures of our own, one colour each); the dialog is opened from its button
// and driven while it runs modally.

#include "e2efixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTabWidget>

using e2e::serialType;
using e2e::WizardDriver;

namespace
{

// One colour per picture file of the sample profile's wizard.
const QList<QPair<QString, QColor>> pictureColours = {
    {"wiz_server_tcp.png", QColor(200, 0, 0)},      {"wiz_server_udp.png", QColor(0, 200, 0)},
    {"wiz_default.png", QColor(0, 0, 200)},         {"wiz_interval_short.png", QColor(200, 200, 0)},
    {"wiz_interval_long.png", QColor(0, 200, 200)}, {"wiz_sleep_off.png", QColor(200, 0, 200)},
    {"wiz_sleep_on.png", QColor(100, 100, 100)},    {"wiz_inputs.png", QColor(250, 250, 250)},
};

QString shownPicture(const QLabel* label)
{
    // Asking for the pixmap by value means an empty label yields a null pixmap rather than a null
    // pointer, so the isNull check covers the no-picture case.
    const QPixmap pixmap = label->pixmap(Qt::ReturnByValue);
    if (pixmap.isNull())
        return QStringLiteral("<none>");
    // Every saved picture is filled with one colour, so any single pixel identifies it.
    const QColor colour = pixmap.toImage().pixelColor(0, 0);
    for (const auto& p : pictureColours)
        if (p.second == colour)
            return p.first;
    return QStringLiteral("<other>");
}

} // namespace

class TestE2eWizard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stepsCaptionAndReturnPage();
    void pictureFollowsTheValues();

private:
    // Connects over the serial line and waits until the window has nothing left to do, so the
    // wizard opens on values read from the tracker.
    void connectWindow();
    QPushButton* button(const char* name) const { return e2e::button(*window, name); }
    // The main tab widget; the tests expect index 1 after bSimpleMode and index 2 after
    // bExpertMode.
    QTabWidget* mainPages() const { return window->findChild<QTabWidget*>("twMain"); }
    // Opens the wizard and runs `action` in its modal run; the action must end the run.
    void runWizard(const std::function<void(SimpleForm*)>& action);

    // One directory serves the whole test object, so files written by an earlier test are still
    // there when init runs again.
    QTemporaryDir tmp;
    QString profilePath;
    std::unique_ptr<trackersim::TrackerDevice> device;
    std::unique_ptr<trackersim::SerialServer> serial;
    std::unique_ptr<MainWindow> window;
    // While this object lives, every message box is answered with Ok and every file request with
    // an empty path, so no real modal box can stall a test.
    std::unique_ptr<velmora::ScopedDialogHooks> hooks;
};

void TestE2eWizard::init()
{
    QVERIFY(tmp.isValid());
    hooks = std::make_unique<velmora::ScopedDialogHooks>(
        [](QWidget*, const velmora::MessageRequest&) { return QMessageBox::Ok; },
        [](QWidget*, const velmora::FileRequest&) { return QString(); });

    profilePath = tmp.filePath(QStringLiteral("cmdprofile.xml"));
    // QFile::copy does not overwrite, and the profile from the previous test is still in the
    // shared directory, so it is removed first.
    QFile::remove(profilePath);
    QVERIFY(QFile::copy(e2e::samplePath(), profilePath));
    QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("pictures")));
    for (const auto& p : pictureColours) {
        // Small single-colour images are enough, because shownPicture tells them apart by one
        // pixel.
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(p.second);
        QVERIFY(image.save(tmp.filePath(QStringLiteral("pictures/") + p.first)));
    }

    e2e::newDevice(device, profilePath);
    // A failing QVERIFY inside a helper returns only from that helper, so the failure flag is
    // checked here to stop the setup.
    if (QTest::currentTestFailed())
        return;
    e2e::startSerial(serial, *device);
    if (QTest::currentTestFailed())
        return;

    e2e::newWindow(window, tmp);
    window->show();
    e2e::takePasswordsOf(*device, *window);
    e2e::chooseProfile(*window, profilePath);
    e2e::chooseSerial(*window, serial->portName());
}

void TestE2eWizard::cleanup()
{
    // The Disconnect button is visible only while connected. The test waits up to 20 s for the
    // serial link to stop before the window and the server are destroyed.
    if (window && button("bDisconnect")->isVisible()) {
        button("bDisconnect")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!e2e::windowLink(*window, serialType)->isRunning(), 20000);
    }
    // The window goes first, while the serial server it talks to still runs; the device outlives
    // the server that serves it.
    window.reset();
    if (serial)
        serial->stop();
    serial.reset();
    device.reset();
    hooks.reset();
}

void TestE2eWizard::connectWindow()
{
    e2e::connectAndWaitUntilIdle(*window, serialType);
}

void TestE2eWizard::runWizard(const std::function<void(SimpleForm*)>& action)
{
    WizardDriver driver(action);
    // The click blocks until the modal dialog closes, so the action must close it itself. done()
    // then confirms that the action ran to its end.
    button("bWizardMode")->click(); // returns when the dialog's modal run has ended
    QVERIFY(driver.done());
}

void TestE2eWizard::stepsCaptionAndReturnPage()
{
    connectWindow();
    QVERIFY(button("bWizardMode")->isVisible());
    const QList<ConfigPage*> pages = e2e::windowProfile(*window)->wizard->pages;
    // At least three steps are needed so that the first, a middle and the last step all occur, and
    // so that Back from the last step lands on a real step.
    QVERIFY(pages.size() >= 3);
    // Simple mode is chosen before the wizard opens, so the test can check that Cancel returns to
    // it.
    button("bSimpleMode")->click();
    QCOMPARE(mainPages()->currentIndex(), 1);

    QStringList titles;
    QList<QPair<bool, bool>> backNext;
    bool tabBarShown = true;
    QString styleSheet;
    const auto record = [&](SimpleForm* form) {
        titles << form->windowTitle();
        backNext << qMakePair(form->backButton()->isEnabled(), form->nextButton()->isEnabled());
        QCOMPARE(form->captionLabel()->text(), form->windowTitle());
    };
    runWizard([&](SimpleForm* form) {
        tabBarShown = form->tabWidget()->tabBar()->isVisible();
        styleSheet = form->tabWidget()->styleSheet();
        record(form);
        // The loop stops on the last step, where Next is disabled. With four steps, the forward
        // walk records four titles and the Back click a fifth, which gives pages.size() + 1.
        while (form->nextButton()->isEnabled()) {
            form->nextButton()->click();
            record(form);
        }
        form->backButton()->click();
        record(form);
        form->cancelButton()->click();
    });
    QVERIFY(!tabBarShown);
    QCOMPARE(styleSheet, QStringLiteral("QTabWidget{ border: 0; }"));
    QCOMPARE(titles.size(), pages.size() + 1);
    for (int i = 0; i < pages.size(); ++i) {
        QCOMPARE(titles.at(i), QStringLiteral("Мастер настройки - ") + pages.at(i)->name);
        // Only the first step disables Back and only the last disables Next. With four steps, i =
        // 0 expects (false, true) and i = 3 expects (true, false).
        QCOMPARE(backNext.at(i), qMakePair(i != 0, i != pages.size() - 1));
    }
    // Back from the last step shows the step before it.
    QCOMPARE(titles.last(), titles.at(pages.size() - 2));
    // Cancel goes back to the page that was shown before the wizard opened.
    QCOMPARE(mainPages()->currentIndex(), 1);
    QVERIFY(button("bSimpleMode")->isVisible());

    // Opened again, it starts at its first step.
    QString firstTitle;
    // This time the wizard starts from expert mode, so Cancel must return to index 2 rather than
    // 1.
    button("bExpertMode")->click();
    runWizard([&](SimpleForm* form) {
        firstTitle = form->windowTitle();
        form->cancelButton()->click();
    });
    QCOMPARE(firstTitle, titles.first());
    QCOMPARE(mainPages()->currentIndex(), 2);
}

void TestE2eWizard::pictureFollowsTheValues()
{
    // The tracker holds UDP, an interval of 30 s and light sleep after 10 min.
    device->setField("+SRVA", 1, "1");
    // Each starting value makes a step show a different picture from the one shown after the edit
    // below, so every change is visible in the sequence.
    device->setField("+TINT", 1, "30");
    device->setField("+SLPM", 1, "1");
    device->setField("+SLPM", 2, "10");
    connectWindow();
    QStringList seen;
    runWizard([&](SimpleForm* form) {
        QList<QLabel*> pictures; // one per step, in step order
        // Collects the labels lWizardPicture_0, _1 and so on, stopping at the first index with no
        // label; their count must match the number of steps.
        while (auto* picture = form->findChild<QLabel*>(QStringLiteral("lWizardPicture_%1").arg(pictures.size())))
            pictures << picture;
        QCOMPARE(pictures.size(), form->tabWidget()->count());
        seen << shownPicture(pictures.at(0));
        // The user picks TCP on the first step.
        auto* protocol = qobject_cast<QComboBox*>(e2e::editor(*window, "P_WIZ_0", "+SRVA,p1"));
        QVERIFY(protocol);
        protocol->setCurrentIndex(protocol->findData("0"));
        seen << shownPicture(pictures.at(0));

        form->nextButton()->click();
        seen << shownPicture(pictures.at(1));
        qobject_cast<QSpinBox*>(e2e::editor(*window, "P_WIZ_1", "+TINT,p1"))->setValue(600);
        seen << shownPicture(pictures.at(1));

        form->nextButton()->click();
        seen << shownPicture(pictures.at(2));
        // A change in the simple mode reaches the wizard's step as well.
        auto* simpleSleep = qobject_cast<QComboBox*>(e2e::editor(*window, "P_SIMP", "+SLPM,p1"));
        QVERIFY(simpleSleep);
        simpleSleep->setCurrentIndex(simpleSleep->findData("0"));
        seen << shownPicture(pictures.at(2));

        form->nextButton()->click();
        seen << shownPicture(pictures.at(3));
        form->cancelButton()->click();
    });
    // The expected order, traced: UDP then TCP on step 0, 30 then 600 on step 1, sleep 1 then 0 on
    // step 2, then step 3's only picture.
    QCOMPARE(seen, QStringList({"wiz_server_udp.png", "wiz_server_tcp.png", "wiz_interval_short.png",
                                "wiz_interval_long.png", "wiz_sleep_on.png", "wiz_sleep_off.png", "wiz_inputs.png"}));
}

QTEST_MAIN(TestE2eWizard)
#include "tst_e2e_wizard.moc"
