#pragma once
// The window against a simulated tracker behind a local TCP relay, on a profile of the test's own: the
// profile goes to a temporary file that the window and the tracker both read. The window is reached only
// as a user reaches it (widgets by object name, message boxes through the dialog hooks); what it did is
// seen in the commands the tracker received and in the lines of its log file.

#include "tests/e2e/e2efixture.h"

#include <QDir>
#include <QRegularExpression>

namespace apptest
{

// The log lines of answers the window handled (table rows are logged as "Recieve: #NN+RESP:...").
inline bool isAnswerLine(const QString& line)
{
    return line.contains(QLatin1String("] Recieve: +RESP:"));
}

class TrackerWindow
{
public:
    QTemporaryDir tmp;
    QString profilePath;
    std::unique_ptr<trackersim::TrackerDevice> device;
    std::unique_ptr<trackersim::TcpServer> relay;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<velmora::ScopedDialogHooks> hooks;
    QList<velmora::MessageRequest> boxes; // every message box shown, in order
    // Answers a box; Ok unless a test says otherwise.
    std::function<QMessageBox::StandardButton(const velmora::MessageRequest&)> answer;

    // Writes the profile, builds the tracker from it and the window (shown, set to reach the tracker, not
    // connected). The working directory is the test's own while it runs (settings, console history).
    void start(const QByteArray& profile)
    {
        QVERIFY(tmp.isValid());
        previousDir = QDir::currentPath();
        QDir::setCurrent(tmp.path());
        boxes.clear();
        answer = [](const velmora::MessageRequest&) { return QMessageBox::Ok; };
        hooks = std::make_unique<velmora::ScopedDialogHooks>(
            [this](QWidget*, const velmora::MessageRequest& r) {
                boxes << r;
                return answer(r);
            },
            [](QWidget*, const velmora::FileRequest&) { return QString(); });
        profilePath = tmp.filePath(QStringLiteral("profile.xml"));
        QFile file(profilePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(profile);
        file.close();
        e2e::newDevice(device, profilePath);
        if (QTest::currentTestFailed())
            return;
        e2e::newWindow(window, tmp);
        window->show();
        e2e::takePasswordsOf(*device, *window);
        e2e::serveOverRelay(relay, *device, *window);
        e2e::chooseProfile(*window, profilePath);
    }

    // Presses Connect and waits until the tracker received exactly `reads` and the window handled the
    // answer of each.
    void connectWindow(const QStringList& reads)
    {
        clearCommands();
        e2e::clickConnect(*window);
        if (QTest::currentTestFailed())
            return;
        expectCommands(reads);
    }

    // Disconnects (unstored writes stay unstored) and takes everything down.
    void stop()
    {
        answer = [](const velmora::MessageRequest& r) {
            return r.buttons.testFlag(QMessageBox::Discard) ? QMessageBox::Discard : QMessageBox::Ok;
        };
        if (relay)
            relay->stopHolding();
        if (window)
            disconnect();
        window.reset();
        if (relay)
            relay->stop();
        relay.reset();
        e2e::expectNoRefusedFrames(device.get());
        device.reset();
        hooks.reset();
        if (!previousDir.isEmpty())
            QDir::setCurrent(previousDir);
        previousDir.clear();
    }

    // Clicks "disconnect" when it shows and waits until the start page is back.
    void disconnect()
    {
        QPushButton* b = button("bDisconnect");
        if (!b || !b->isVisible())
            return;
        b->click();
        QTRY_VERIFY_WITH_TIMEOUT(button("bConnect")->isVisible(), 20000);
    }

    // What the tracker receives is counted from here on, and so are the window's log lines.
    void clearCommands()
    {
        device->clearReceivedCommands();
        logMark = QFileInfo(window->eventLog().filePath()).size();
    }

    // Waits until the tracker received exactly these commands since clearCommands() and the window
    // logged an answer for each of them.
    void expectCommands(const QStringList& expected)
    {
        const auto masked = [](const QStringList& commands) {
            QStringList shown;
            for (const QString& c : commands)
                shown << trackersim::TrackerDevice::maskPassword(c);
            return shown.join(QStringLiteral(" | "));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(
            device->receivedCommands() == expected,
            qPrintable(
                QStringLiteral("received: %1\nexpected: %2").arg(masked(device->receivedCommands()), masked(expected))),
            20000);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(answersLogged() == expected.size(),
                                  qPrintable(logLines().filter(QStringLiteral("Recieve:")).join(QLatin1Char('\n'))),
                                  20000);
    }

    QStringList logLines() const
    {
        QFile file(window->eventLog().filePath());
        if (!file.open(QIODevice::ReadOnly) || !file.seek(logMark))
            return {};
        return QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    int answersLogged() const
    {
        int n = 0;
        for (const QString& line : logLines())
            n += isAnswerLine(line);
        return n;
    }

    QPushButton* button(const char* name) const { return e2e::button(*window, name); }
    template <class T = QWidget> T* find(const QString& name) const { return window->findChild<T*>(name); }
    // The "Считать" or "Установить" button of a command element; both carry the element's name.
    QPushButton* elementButton(const QString& name, const QString& caption) const
    {
        for (QPushButton* b : window->findChildren<QPushButton*>(name))
            if (b->text() == caption)
                return b;
        return nullptr;
    }
    QPushButton* readButton(const QString& name) const { return elementButton(name, QString::fromUtf8("Считать")); }
    QPushButton* setButton(const QString& name) const { return elementButton(name, QString::fromUtf8("Установить")); }
    QString devicePassword() const { return find<QLineEdit>(QStringLiteral("lePasswordDevice"))->text(); }
    // The generated editors whose object names begin with the prefix ("C_EXP_0_0_", "P_SIMP_").
    QList<QWidget*> editorsNamed(const QString& prefix) const
    {
        const QRegularExpression name(QStringLiteral("^") + QRegularExpression::escape(prefix) +
                                      QStringLiteral("[0-9_]*$"));
        return window->findChildren<QWidget*>(name);
    }

    // A line typed into the console page and sent.
    void typeIntoConsole(const QString& line)
    {
        QPushButton* open = button("bConsole");
        QVERIFY(open && open->isVisible());
        open->click();
        auto* input = find<QLineEdit>(QStringLiteral("leConsoleInput"));
        QVERIFY(input);
        input->setText(line);
        button("bConsoleSend")->click();
        QVERIFY(input->text().isEmpty());
    }

private:
    QString previousDir;
    qint64 logMark = 0;
};

} // namespace apptest
