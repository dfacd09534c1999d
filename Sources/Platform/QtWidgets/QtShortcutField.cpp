#include "Platform/QtWidgets/QtShortcutField.hpp"

#include "OrvaneCore/Translation.hpp"

#include <QKeyEvent>
#include <QLineEdit>

namespace orvane {

QtShortcutField::QtShortcutField(const std::string& keys,
                                 std::function<void(const std::string&)> changed, QWidget* parent)
    : QKeySequenceEdit(
          QKeySequence::fromString(QString::fromStdString(keys), QKeySequence::PortableText),
          parent),
      changed_(std::move(changed)) {
    // Qt's own prompt, in Orvane's catalogue with the rest of the window.
    if (auto* field = findChild<QLineEdit*>()) {
        field->setPlaceholderText(QString::fromUtf8(_("Press shortcut")));
    }
    connect(this, &QKeySequenceEdit::keySequenceChanged, this, [this](const QKeySequence& keys) {
        changed_(keys.toString(QKeySequence::PortableText).toStdString());
    });
}

void QtShortcutField::keyPressEvent(QKeyEvent* event) {
    const bool erase = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    if (erase && event->modifiers() == Qt::NoModifier) {
        clear();
        changed_({});
        event->accept();
        return;
    }
    QKeySequenceEdit::keyPressEvent(event);
    // A shortcut is one combination: the first key with its modifiers ends the recording (the
    // field would otherwise wait a second for more), and counts at once, so that a save right
    // after the keys stores them.
    if (!keySequence().isEmpty()) {
        setKeySequence(QKeySequence(keySequence()[0]));
    }
    changed_(keySequence().toString(QKeySequence::PortableText).toStdString());
}

} // namespace orvane
