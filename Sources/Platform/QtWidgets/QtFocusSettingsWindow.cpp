/*
 * Builds the window at the first show() and fills it through update(), which also refreshes it
 * later. When the user changes the preset or the switch, userChanged() reads both controls, looks
 * the preset up in the stored content_ and hands one configuration to changed_ from the event
 * loop. update() blocks the controls' signals while it sets them, so that its own values are not
 * reported back as the user's. The order of the combo box's entries must stay that of
 * content_.choices, since the index is the only link between them.
 */
#include "Platform/QtWidgets/QtFocusSettingsWindow.hpp"
#include "Platform/QtWidgets/QtWindowPlacement.hpp"

#include "OrvaneCore/Translation.hpp"
#include "OrvaneFocus/FocusFilter.hpp"
#include "Platform/QtWidgets/QtSettingsStyle.hpp"
#include "Platform/QtWidgets/QtWindowKeys.hpp"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace orvane {

namespace {

// The accessible name arrives untranslated, marked with N_() by the caller, and is translated
// here. The text can be selected with the mouse, so that the user can copy it.
QLabel* wrappingLabel(const char* name, const char* accessibleName, bool secondary) {
    auto* label = settingsStyle::label({}, settingsStyle::Text::callout, secondary);
    label->setObjectName(QString::fromLatin1(name));
    label->setAccessibleName(QString::fromUtf8(_(accessibleName)));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

// The window has no parent that would delete it. Its handlers capture this object but have the
// window as their context, so they end with it, as do calls still queued for it.
QtFocusSettingsWindow::~QtFocusSettingsWindow() {
    delete window_;
}

// Must run before update(), which writes into the widgets made here; the preset list and the texts
// that depend on the content stay empty until then.
void QtFocusSettingsWindow::build() {
    using settingsStyle::Text;
    window_ = new QWidget();
    window_->setObjectName(QStringLiteral("focusSettingsWindow"));
    window_->setWindowTitle(QString::fromUtf8(_("Do Not Disturb Settings")));
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(10);

    auto* heading = new QHBoxLayout();
    heading->setSpacing(8);
    auto* moon = new QLabel();
    settingsStyle::setSymbol(moon, settingsStyle::Symbol::moon, settingsStyle::Tone::accent, 20);
    heading->addWidget(moon);
    auto* title = settingsStyle::label(QString::fromUtf8(_("When Do Not Disturb turns on")),
                                       Text::title3, false);
    title->setWordWrap(false);
    heading->addWidget(title);
    heading->addStretch();
    layout->addLayout(heading);

    auto* form = new QFormLayout();
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);
    preset_ = new QComboBox();
    preset_->setObjectName(QStringLiteral("focusPreset"));
    preset_->setAccessibleName(QString::fromUtf8(_(OrvaneFocusFilter::presetTitle)));
    form->addRow(QString::fromUtf8(_(OrvaneFocusFilter::presetTitle)), preset_);
    summary_ = wrappingLabel("focusSummary", N_("Summary"), false);
    form->addRow(QString::fromUtf8(_("Summary")), summary_);
    layout->addLayout(form);
    restore_ = settingsStyle::toggle(QString::fromUtf8(_(OrvaneFocusFilter::restorePreviousTitle)));
    restore_->setObjectName(QStringLiteral("focusRestore"));
    layout->addWidget(restore_);
    source_ = wrappingLabel("focusSource", N_("Do Not Disturb source"), true);
    layout->addWidget(source_);
    problem_ = wrappingLabel("focusProblem", N_("Problem"), false);
    settingsStyle::setTextTone(problem_, settingsStyle::Tone::errorRed);
    layout->addWidget(problem_);
    layout->addStretch();
    auto* buttons = new QHBoxLayout();
    // Decided once, when the window is built: a callback that is set only after the first show()
    // gets no button.
    if (openNotificationSettings_) {
        auto* notificationSettings =
            new QPushButton(QString::fromUtf8(_("Notification Settings…")));
        notificationSettings->setObjectName(QStringLiteral("focusNotificationSettings"));
        notificationSettings->setAccessibleName(notificationSettings->text());
        notificationSettings->setAutoDefault(false);
        buttons->addWidget(notificationSettings);
        QObject::connect(notificationSettings, &QPushButton::clicked, window_,
                         [this] { openNotificationSettings_(); });
    }
    buttons->addStretch();
    auto* close = new QPushButton(QString::fromUtf8(_("Close")));
    close->setObjectName(QStringLiteral("focusClose"));
    close->setAutoDefault(false);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    QObject::connect(close, &QPushButton::clicked, window_, [this] { window_->close(); });
    giveWindowKeys(*window_);
    // activated comes only from the user's choice in the list, while toggled comes from every
    // change of the switch, including setChecked() in update().
    QObject::connect(preset_, &QComboBox::activated, window_, [this] { userChanged(); });
    QObject::connect(restore_, &QAbstractButton::toggled, window_, [this] { userChanged(); });
    // Room for every text in the application font, which may be large.
    window_->resize(QSize(480, 260).expandedTo(window_->sizeHint()));
}

void QtFocusSettingsWindow::show(const FocusSettingsContent& content) {
    if (!window_) {
        build();
    }
    // Filled before it is shown, so that the window never appears with the content of an earlier
    // time.
    update(content);
    // Only when the window opens: a show() while it is already visible brings it to the front and
    // leaves the focus where the user has it.
    if (!window_->isVisible()) {
        focusFirst(
            {preset_, restore_, window_->findChild<QPushButton*>(QStringLiteral("focusClose"))});
    }
    window_->show();
    fitInAvailableArea(*window_);
    keepOnLitScreen(*window_);
    window_->raise();
    window_->activateWindow();
}

bool QtFocusSettingsWindow::isOpen() const {
    return window_ && window_->isVisible();
}

void QtFocusSettingsWindow::update(const FocusSettingsContent& content) {
    // Without a window there is nothing to refresh, and the content is not kept: show() brings its
    // own.
    if (!window_) {
        return;
    }
    // Kept for userChanged(), which needs the preset IDs that the combo box does not hold.
    content_ = content;
    const QSignalBlocker blockPreset(preset_);
    // Without this, setChecked() would run userChanged() in the middle of the update, with the
    // list already filled anew. Both blockers last until the function returns.
    const QSignalBlocker blockRestore(restore_);
    preset_->clear();
    for (const auto& choice : content.choices) {
        preset_->addItem(QString::fromStdString(choice.name));
    }
    preset_->setCurrentIndex(static_cast<int>(content.chosen));
    restore_->setChecked(content.restorePrevious);
    preset_->setEnabled(content.editable);
    restore_->setEnabled(content.editable);
    summary_->setText(QString::fromStdString(content.summary));
    source_->setText(QString::fromStdString(content.source));
    problem_->setText(QString::fromStdString(content.problem));
    // Hidden when there is no problem, so that the empty label takes no room in the layout.
    problem_->setVisible(!content.problem.empty());
}

void QtFocusSettingsWindow::userChanged() {
    // With no entry selected the index is -1, which the cast turns into the largest std::size_t,
    // so the one comparison below catches it as well as an index past the end. With no choices,
    // toggling the switch therefore reports nothing.
    const auto index = static_cast<std::size_t>(preset_->currentIndex());
    if (index >= content_.choices.size()) {
        return;
    }
    // Read now and captured by value, so the queued call delivers what the user chose even if
    // update() replaces content_ before it runs.
    const FocusFilterConfiguration configuration{content_.choices[index].presetID,
                                                 restore_->isChecked()};
    // After the widget's signal has returned: the answer rebuilds the list it came from.
    QMetaObject::invokeMethod(
        window_, [this, configuration] { changed_(configuration); }, Qt::QueuedConnection);
}

} // namespace orvane
