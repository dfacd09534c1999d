#include "Platform/QtWidgets/QtFocusSettingsWindow.hpp"

#include "OrvaneFocus/FocusFilter.hpp"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace orvane {

namespace {

QLabel* wrappingLabel(const char* name, const char* accessibleName) {
    auto* label = new QLabel();
    label->setObjectName(QString::fromLatin1(name));
    label->setAccessibleName(QString::fromUtf8(accessibleName));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

QtFocusSettingsWindow::~QtFocusSettingsWindow() {
    delete window_;
}

void QtFocusSettingsWindow::build() {
    window_ = new QWidget();
    window_->setObjectName(QStringLiteral("focusSettingsWindow"));
    window_->setWindowTitle(QStringLiteral("Focus Settings"));
    auto* layout = new QVBoxLayout(window_);
    auto* form = new QFormLayout();
    preset_ = new QComboBox();
    preset_->setObjectName(QStringLiteral("focusPreset"));
    preset_->setAccessibleName(QString::fromUtf8(OrvaneFocusFilter::presetTitle));
    form->addRow(QString::fromUtf8(OrvaneFocusFilter::presetTitle), preset_);
    summary_ = wrappingLabel("focusSummary", "Summary");
    form->addRow(QStringLiteral("Summary"), summary_);
    layout->addLayout(form);
    restore_ = new QCheckBox(QString::fromUtf8(OrvaneFocusFilter::restorePreviousTitle));
    restore_->setObjectName(QStringLiteral("focusRestore"));
    layout->addWidget(restore_);
    source_ = wrappingLabel("focusSource", "Do Not Disturb source");
    layout->addWidget(source_);
    problem_ = wrappingLabel("focusProblem", "Problem");
    problem_->setStyleSheet(QStringLiteral("color: #b3261e;"));
    layout->addWidget(problem_);
    layout->addStretch();
    auto* notificationSettings = new QPushButton(QStringLiteral("Notification Settings…"));
    notificationSettings->setObjectName(QStringLiteral("focusNotificationSettings"));
    notificationSettings->setAccessibleName(notificationSettings->text());
    notificationSettings->setAutoDefault(false);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(notificationSettings);
    layout->addLayout(buttons);
    QObject::connect(notificationSettings, &QPushButton::clicked, window_,
                     [this] { openNotificationSettings_(); });
    QObject::connect(preset_, &QComboBox::activated, window_, [this] { userChanged(); });
    QObject::connect(restore_, &QCheckBox::toggled, window_, [this] { userChanged(); });
    window_->resize(460, 220);
}

void QtFocusSettingsWindow::show(const FocusSettingsContent& content) {
    if (!window_) {
        build();
    }
    update(content);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

bool QtFocusSettingsWindow::isOpen() const {
    return window_ && window_->isVisible();
}

void QtFocusSettingsWindow::update(const FocusSettingsContent& content) {
    if (!window_) {
        return;
    }
    content_ = content;
    const QSignalBlocker blockPreset(preset_);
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
    problem_->setVisible(!content.problem.empty());
}

void QtFocusSettingsWindow::userChanged() {
    const auto index = static_cast<std::size_t>(preset_->currentIndex());
    if (index >= content_.choices.size()) {
        return;
    }
    const FocusFilterConfiguration configuration{content_.choices[index].presetID,
                                                 restore_->isChecked()};
    // After the widget's signal has returned: the answer rebuilds the list it came from.
    QMetaObject::invokeMethod(
        window_, [this, configuration] { changed_(configuration); }, Qt::QueuedConnection);
}

} // namespace orvane
