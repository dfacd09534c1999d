/*
 * Builds a small window on the first show() and brings the same one to the front on later calls. A
 * note may be set at any time: it is kept in note_ and reaches the label as soon as there is one.
 * The two key actions belong to the window, and Ctrl+Q hands over to the quit_ callback.
 */
#include "Platform/QtWidgets/QtSettingsPlaceholder.hpp"

#include <QAction>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace orvane {

QtSettingsPlaceholder::~QtSettingsPlaceholder() {
    // Takes the layout, labels and actions along as its children; before the first show() it is
    // null and nothing happens.
    delete window_;
}

void QtSettingsPlaceholder::build() {
    window_ = new QWidget();
    window_->setObjectName(QStringLiteral("settingsWindow"));
    window_->setWindowTitle(QStringLiteral("Orvane"));
    auto* layout = new QVBoxLayout(window_);
    auto* text = new QLabel(
        QStringLiteral("Orvane switches your displays off and on from the system tray."));
    text->setObjectName(QStringLiteral("settingsText"));
    layout->addWidget(text);
    noteLabel_ = new QLabel();
    noteLabel_->setObjectName(QStringLiteral("trayNote"));
    noteLabel_->setWordWrap(true);
    layout->addWidget(noteLabel_);
    layout->addStretch();

    auto* settings = new QAction(window_);
    settings->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    settings->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(settings, &QAction::triggered, window_, [this] { show(); });
    auto* quit = new QAction(window_);
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    quit->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(quit, &QAction::triggered, window_, [this] { quit_(); });
    window_->addAction(settings);
    window_->addAction(quit);
    window_->resize(480, 160);
}

void QtSettingsPlaceholder::setNote(const QString& note) {
    note_ = note;
    if (noteLabel_) {
        noteLabel_->setText(note_);
        noteLabel_->setVisible(!note_.isEmpty());
    }
}

void QtSettingsPlaceholder::show() {
    if (!window_) {
        build();
        // build() leaves the note label empty but not hidden, so the stored note is applied here,
        // which also hides the label when there is none.
        setNote(note_);
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

} // namespace orvane
