/*
 * Builds the two message boxes from one shared base and opens them without blocking the caller.
 * Each box reports through its finished signal, whose handler schedules the box's deletion and
 * then runs the caller's callback. dismissQuietly cuts that connection first, so it has to do the
 * deletion itself.
 */
#include "Platform/QtWidgets/QtSettingsAlerts.hpp"

#include <QLabel>
#include <QPushButton>

namespace orvane {
namespace {

QMessageBox* makeBox(QWidget* window, QMessageBox::Icon icon, const std::string& title,
                     const std::string& message, const char* objectName) {
    auto* box = new QMessageBox(window);
    box->setObjectName(QString::fromLatin1(objectName));
    box->setIcon(icon);
    box->setWindowTitle(window != nullptr ? window->windowTitle() : QString());
    box->setTextFormat(Qt::RichText);
    // The bold title needs rich text, so the title is escaped and its own angle brackets or
    // ampersands appear as typed.
    box->setText(QStringLiteral("<b>%1</b>").arg(QString::fromStdString(title).toHtmlEscaped()));
    // Qt creates the informative label in this call, so the lookup below has to follow it. An
    // empty message creates none.
    box->setInformativeText(QString::fromStdString(message));
    // The message is shown as it is, even when it looks like markup.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
    }
    box->setWindowModality(Qt::WindowModal);
    return box;
}

} // namespace

// The callback is called unchecked, so it must not be empty.
QMessageBox* showError(QWidget* window, const ErrorAlertContent& content,
                       std::function<void()> dismissed) {
    auto* box =
        makeBox(window, QMessageBox::Warning, content.title, content.message, "settingsError");
    auto* ok = box->addButton(QString::fromStdString(content.button), QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    QObject::connect(box, &QMessageBox::finished, box, [box, dismissed = std::move(dismissed)] {
        // Deferred, because the box is still emitting the signal that runs this handler.
        box->deleteLater();
        dismissed();
    });
    box->open();
    return box;
}

QMessageBox* askToDelete(QWidget* window, const DeleteConfirmationContent& content,
                         std::function<void(bool)> answered) {
    auto* box =
        makeBox(window, QMessageBox::Question, content.title, content.message, "deleteQuestion");
    auto* cancel =
        box->addButton(QString::fromStdString(content.cancelButton), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelDelete"));
    auto* remove =
        box->addButton(QString::fromStdString(content.deleteButton), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("confirmDelete"));
    // Return on the freshly opened question cancels; deleting takes a deliberate choice.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, remove, answered = std::move(answered)] {
                         // Escape and closing count as a click on the escape button, Cancel, so
                         // they give false.
                         const bool confirmed = box->clickedButton() == remove;
                         box->deleteLater();
                         answered(confirmed);
                     });
    box->open();
    return box;
}

// The box must still exist, and the caller should drop its pointer afterwards: the box is deleted
// once control returns to the event loop.
void dismissQuietly(QMessageBox* box) {
    QObject::disconnect(box, &QMessageBox::finished, nullptr, nullptr);
    box->hide();
    box->deleteLater();
}

} // namespace orvane
