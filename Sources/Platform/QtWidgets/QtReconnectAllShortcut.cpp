/*
 * Shows and stores one shortcut, with a note below it on what came of it. A change in the field
 * reaches store() through the callback; store() hands the keys to PresetShortcuts, and the note
 * then shows either the refusal or what noteText() reads back. The widget keeps no copy of the
 * keys itself.
 */
#include "Platform/QtWidgets/QtReconnectAllShortcut.hpp"

#include "Orvane/Settings/SettingsText.hpp"
#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/Translation.hpp"
#include "Platform/QtWidgets/QtSettingsStyle.hpp"
#include "Platform/QtWidgets/QtShortcutField.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace orvane {

namespace style = settingsStyle;

QtReconnectAllShortcut::QtReconnectAllShortcut(PresetShortcuts& shortcuts,
                                               PresetController& controller, QWidget* parent)
    : QWidget(parent), shortcuts_(shortcuts), controller_(controller) {
    setObjectName(QStringLiteral("reconnectAllShortcutRow"));
    auto* lines = new QVBoxLayout(this);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    auto* row = new QHBoxLayout();
    const QString title = QString::fromUtf8(_(SettingsText::reconnectAllShortcutLabel));
    auto* label = style::label(title, style::Text::body, false, this);
    // The callback ends in store(), which writes to note_. That label is made further down, so the
    // callback must not run before the constructor is done.
    auto* field = new QtShortcutField(
        shortcuts_.reconnectAllShortcut(), [this](const std::string& keys) { store(keys); }, this);
    field->setObjectName(QStringLiteral("reconnectAllShortcut"));
    field->setAccessibleName(title);
    field->setToolTip(QString::fromUtf8(_(SettingsText::shortcutPlaceholder)));
    label->setBuddy(field);
    row->addWidget(label);
    row->addWidget(field, 1);
    lines->addLayout(row);
    note_ = style::label(QString(), style::Text::caption, true, this);
    note_->setObjectName(QStringLiteral("reconnectAllShortcutNote"));
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lines->addWidget(note_);
    const auto note = noteText();
    note_->setText(note ? QString::fromStdString(*note) : QString());
    note_->setVisible(note.has_value());
}

// Why the shortcut does not work, or the line the user adds to the compositor's configuration.
std::optional<std::string> QtReconnectAllShortcut::noteText() const {
    // A problem wins over the configuration line; with neither, the result is empty and the note
    // is hidden.
    if (auto problem = shortcuts_.problem(PresetShortcuts::reconnectAllID)) {
        return problem;
    }
    return shortcuts_.configurationLine(PresetShortcuts::reconnectAllID);
}

void QtReconnectAllShortcut::store(const std::string& keys) {
    if (keys == shortcuts_.reconnectAllShortcut()) {
        return;
    }
    std::optional<std::string> sentence;
    bool refused = false;
    try {
        // The collection is fetched anew on each call, as the presets may have changed since the
        // last one. If this throws, the next line is skipped and the error's message becomes the
        // note.
        shortcuts_.setReconnectAllShortcut(keys, controller_.collection());
        sentence = noteText();
    } catch (const Error& error) {
        sentence = error.message();
        refused = true;
    }
    // Set on both paths, so the red of a refusal goes away with the next keys that are accepted.
    style::setTextTone(note_, refused ? style::Tone::errorRed : style::Tone::secondary);
    note_->setText(sentence ? QString::fromStdString(*sentence) : QString());
    note_->setVisible(sentence.has_value());
}

} // namespace orvane
