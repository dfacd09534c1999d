#include "Platform/QtWidgets/QtShortcutField.hpp"

#include <QKeyEvent>

namespace orvane {

QtShortcutField::QtShortcutField(const std::string& keys,
                                 std::function<void(const std::string&)> changed, QWidget* parent)
    : QKeySequenceEdit(
          QKeySequence::fromString(QString::fromStdString(keys), QKeySequence::PortableText),
          parent),
      changed_(std::move(changed)) {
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
}

} // namespace orvane
