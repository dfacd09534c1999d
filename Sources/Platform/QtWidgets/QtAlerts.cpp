#include "Platform/QtWidgets/QtAlerts.hpp"

#include "OrvaneCore/Translation.hpp"
#include "Platform/QtWidgets/QtDialogParent.hpp"
#include "Platform/QtWidgets/QtWindowPlacement.hpp"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace orvane {
namespace {

QMessageBox* makeBox(QMessageBox::Icon icon, const std::string& text,
                     const std::string& informative, const char* objectName) {
    auto* box = new QMessageBox(dialogParent());
    box->setObjectName(QString::fromLatin1(objectName));
    box->setIcon(icon);
    box->setWindowTitle(QStringLiteral("Orvane"));
    // The message stands out above the explanation.
    box->setTextFormat(Qt::RichText);
    box->setText(QStringLiteral("<b>%1</b>").arg(QString::fromStdString(text).toHtmlEscaped()));
    box->setInformativeText(QString::fromStdString(informative));
    // The explanation is shown as it is: Qt would take text that looks like markup as markup.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
    }
    box->setWindowModality(Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

void present(QMessageBox* box) {
    // show(), not open(): open() makes the box modal to its parent window only.
    box->show();
    keepOnLitScreen(*box);
    box->raise();
    box->activateWindow();
}

class OpenKeepAlert final : public Alerts::OpenAlert {
public:
    OpenKeepAlert(QMessageBox* box, std::shared_ptr<bool> closed)
        : box_(box), closed_(std::move(closed)) {}
    ~OpenKeepAlert() override { close(); }

    void setInformativeText(const std::string& text) override {
        if (box_) {
            box_->setInformativeText(QString::fromStdString(text));
        }
    }

    void close() override {
        // An answer already on its way to the logic is dropped too.
        *closed_ = true;
        if (box_) {
            // No answer after this: the box's signals no longer reach the logic.
            QObject::disconnect(box_, nullptr, nullptr, nullptr);
            box_->hide();
            box_->deleteLater();
            box_.clear();
        }
    }

private:
    QPointer<QMessageBox> box_;
    std::shared_ptr<bool> closed_;
};

} // namespace

void QtAlerts::showError(const ErrorAlert& alert, std::function<void()> dismissed) {
    QMessageBox* box =
        makeBox(QMessageBox::Warning, alert.messageText, alert.informativeText, "errorAlert");
    box->setStandardButtons(QMessageBox::Ok);
    box->button(QMessageBox::Ok)->setText(QString::fromUtf8(_("OK")));
    QObject::connect(box, &QMessageBox::finished, box, [dismissed = std::move(dismissed)](int) {
        QTimer::singleShot(0, qApp, dismissed);
    });
    present(box);
}

std::unique_ptr<Alerts::OpenAlert>
QtAlerts::showKeepDisconnected(const KeepDisconnectedAlert& alert,
                               std::function<void(KeepAnswer)> answered) {
    QMessageBox* box = makeBox(QMessageBox::Question, alert.messageText, alert.informativeText,
                               "keepDisconnectedAlert");
    // A title of its own: titled like the Settings window, task switchers list it as a second
    // copy of it ("Orvane <2>").
    box->setWindowTitle(QString::fromUtf8(_("Keep Display Disconnected?")));
    QPushButton* reconnect =
        box->addButton(QString::fromStdString(alert.reconnectButton), QMessageBox::AcceptRole);
    QPushButton* keep =
        box->addButton(QString::fromStdString(alert.keepButton), QMessageBox::AcceptRole);
    reconnect->setObjectName(QStringLiteral("reconnectNowButton"));
    keep->setObjectName(QStringLiteral("keepDisconnectedButton"));
    // Return presses the auto-default button that has the focus, whatever the default button
    // is: only "Reconnect Now" may be auto-default, and it takes the focus when the box opens.
    keep->setAutoDefault(false);
    reconnect->setAutoDefault(true);
    box->setDefaultButton(reconnect);
    // Escape and the window's close button count as the default answer.
    box->setEscapeButton(reconnect);
    auto closed = std::make_shared<bool>(false);
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [keep, closed, answered = std::move(answered)](QAbstractButton* clicked) {
                         const KeepAnswer answer = clicked == keep ? KeepAnswer::keepDisconnected
                                                                   : KeepAnswer::reconnectNow;
                         QTimer::singleShot(0, qApp, [closed, answered, answer] {
                             if (!*closed) {
                                 answered(answer);
                             }
                         });
                     });
    present(box);
    reconnect->setFocus(Qt::ActiveWindowFocusReason);
    return std::make_unique<OpenKeepAlert>(box, std::move(closed));
}

QList<QMessageBox*> QtAlerts::openBoxes() {
    QList<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
            boxes.append(box);
        }
    }
    return boxes;
}

} // namespace orvane
