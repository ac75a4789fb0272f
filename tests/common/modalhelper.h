#ifndef VELMORA_TESTS_MODALHELPER_H
#define VELMORA_TESTS_MODALHELPER_H

// Answers the next modal widget from the event loop, so that a test never blocks on a dialog:
//
//     ModalAnswerer answer(QMessageBox::Ok);
//     window.someSlotThatShowsABox();          // returns once the box was answered
//     QVERIFY(answer.answered());
//     QCOMPARE(answer.text(), QStringLiteral("..."));
//
// The answerer looks for QApplication::activeModalWidget() every kRetryMs from a timer it owns (so
// nothing outlives it) and gives up after kMaxTries looks. A QMessageBox is answered by clicking the
// given standard button; any other dialog is accepted for Ok/Yes/Save and rejected otherwise.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class ModalAnswerer
{
public:
    static constexpr int kRetryMs = 20;
    static constexpr int kMaxTries = 1500; // generous: only bounds a forgotten dialog

    // inspect, if given, sees the modal widget before it is answered.
    explicit ModalAnswerer(QMessageBox::StandardButton button, std::function<void(QWidget*)> inspect = {})
        : button(button), inspect(std::move(inspect))
    {
        timer.setInterval(kRetryMs);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this]() { poll(); });
        timer.start();
    }
    ModalAnswerer(const ModalAnswerer&) = delete;
    ModalAnswerer& operator=(const ModalAnswerer&) = delete;

    bool answered() const { return isAnswered; }
    QString text() const { return boxText; }
    QString informativeText() const { return boxInformativeText; }
    QString title() const { return boxTitle; }
    QMessageBox::Icon icon() const { return boxIcon; }

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            if (++tries >= kMaxTries)
                timer.stop();
            return;
        }
        timer.stop();
        boxTitle = modal->windowTitle();
        if (inspect)
            inspect(modal);
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxText = box->text();
            boxInformativeText = box->informativeText();
            boxIcon = box->icon();
            if (QAbstractButton* b = box->button(button))
                b->click();
            else
                box->reject();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            if (button == QMessageBox::Ok || button == QMessageBox::Yes || button == QMessageBox::Save)
                dialog->accept();
            else
                dialog->reject();
        } else {
            modal->close();
        }
        isAnswered = true;
    }

    QMessageBox::StandardButton button;
    std::function<void(QWidget*)> inspect;
    QTimer timer; // retried look for the modal widget, every kRetryMs
    int tries = 0;
    bool isAnswered = false;
    QString boxText;
    QString boxInformativeText;
    QString boxTitle;
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
};

#endif // VELMORA_TESTS_MODALHELPER_H
