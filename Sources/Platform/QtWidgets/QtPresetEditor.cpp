#include "Platform/QtWidgets/QtPresetEditor.hpp"

#include "Orvane/Settings/DisplaysSection.hpp"
#include "Orvane/Settings/SettingsText.hpp"
#include "OrvaneCore/Translation.hpp"
#include "Platform/QtWidgets/LiteralText.hpp"
#include "Platform/QtWidgets/QtSettingsStyle.hpp"
#include "Platform/QtWidgets/QtShortcutField.hpp"
#include "Platform/QtWidgets/QtWindowPlacement.hpp"

#include <QCheckBox>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace orvane {

namespace style = settingsStyle;

namespace {

// One of the windows' own texts, in the user's language.
QString text(const char* english) {
    return QString::fromUtf8(_(english));
}

} // namespace

QtPresetEditor::QtPresetEditor(std::unique_ptr<PresetEditorModel> model, QWidget* parent,
                               std::function<void()> identify)
    : QDialog(parent), model_(std::move(model)) {
    setObjectName(QStringLiteral("presetEditor"));
    setWindowTitle(text(SettingsText::editorTitle));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(sheetWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    auto* title = style::label(text(SettingsText::editorTitle), style::Text::title2, false, this);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    column->addWidget(title);

    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("presetNameField"));
    name_->setPlaceholderText(text(SettingsText::namePlaceholder));
    name_->setAccessibleName(text(SettingsText::namePlaceholder));
    name_->setText(QString::fromStdString(model_->preset().name));
    connect(name_, &QLineEdit::textEdited, this,
            [this](const QString& value) { model_->setName(value.toStdString()); });
    column->addWidget(name_);

    if (model_->shortcuts() != nullptr) {
        addShortcutField(*column);
    }

    column->addWidget(
        style::label(text(SettingsText::editorInstruction), style::Text::body, true, this));

    list_ = new QScrollArea(this);
    list_->setObjectName(QStringLiteral("screenList"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setWidgetResizable(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listContent_ = new QWidget(list_);
    listLayout_ = new QVBoxLayout(listContent_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(12);
    list_->setWidget(listContent_);
    column->addWidget(list_);

    column->addWidget(style::label(text(SettingsText::ruleNote), style::Text::caption, true, this));

    // The option's words wrap beside its box (a checkbox's own text would be cut at large
    // sizes); a click on them ticks the box as on its own text. A switch stands after its
    // words, as GNOME's rows have them.
    auto* automaticRow = new QHBoxLayout();
    automatic_ = style::toggle(QString(), this);
    automatic_->setObjectName(QStringLiteral("applyAutomatically"));
    automatic_->setAccessibleName(text(SettingsText::applyAutomatically));
    connect(automatic_, &QAbstractButton::toggled, this,
            [this](bool on) { model_->setAppliesAutomatically(on); });
    auto* automaticLabel =
        style::label(text(SettingsText::applyAutomatically), style::Text::body, false, this);
    automaticLabel->setObjectName(QStringLiteral("applyAutomaticallyLabel"));
    automaticLabel->setBuddy(automatic_);
    automaticLabel->installEventFilter(this);
    automaticLabel_ = automaticLabel;
    if (style::usesSwitches()) {
        automaticRow->addWidget(automaticLabel, 1);
        automaticRow->addWidget(automatic_, 0, Qt::AlignVCenter);
    } else {
        automaticRow->addWidget(automatic_, 0, Qt::AlignTop);
        automaticRow->addWidget(automaticLabel, 1);
    }
    column->addLayout(automaticRow);
    automaticList_ = new QWidget(this);
    automaticLayout_ = new QVBoxLayout(automaticList_);
    automaticLayout_->setContentsMargins(24, 0, 0, 0);
    automaticLayout_->setSpacing(8);
    automaticLayout_->addWidget(style::label(text(SettingsText::applyAutomaticallyNote),
                                             style::Text::caption, true, automaticList_));
    column->addWidget(automaticList_);

    error_ = style::label(QString(), style::Text::callout, false, this);
    error_->setObjectName(QStringLiteral("editorError"));
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    style::setTextTone(error_, style::Tone::errorRed);
    error_->hide();
    column->addWidget(error_);

    auto* buttons = new QHBoxLayout();
    auto* refresh = new QPushButton(text(SettingsText::refreshScreens), this);
    refresh->setObjectName(QStringLiteral("refreshScreens"));
    auto* cancel = new QPushButton(text(SettingsText::cancel), this);
    cancel->setObjectName(QStringLiteral("cancelEditor"));
    save_ = new QPushButton(text(SettingsText::savePreset), this);
    save_->setObjectName(QStringLiteral("savePreset"));
    // Each button answers Return while it has the focus; elsewhere "Save Preset" does.
    refresh->setAutoDefault(true);
    cancel->setAutoDefault(true);
    save_->setAutoDefault(true);
    save_->setDefault(true);
    connect(refresh, &QPushButton::clicked, this, [this] { model_->refreshScreens(); });
    connect(cancel, &QPushButton::clicked, this, [this] { model_->cancel(); });
    connect(save_, &QPushButton::clicked, this, [this] { model_->save(); });
    // Some desktops (GNOME) let Return tick a focused checkbox, so the key is also taken as a
    // shortcut, before the focused control, with the same rule.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* returnKey = new QShortcut(QKeySequence(key), this);
        returnKey->setContext(Qt::WindowShortcut);
        connect(returnKey, &QShortcut::activated, this, [this] {
            auto* focused = qobject_cast<QPushButton*>(focusWidget());
            (focused != nullptr ? focused : save_)->click();
        });
    }
    buttons->addWidget(refresh);
    if (identify) {
        auto* identifyButton = new QPushButton(text(DisplaysSectionText::identify), this);
        identifyButton->setObjectName(QStringLiteral("identify"));
        identifyButton->setAutoDefault(true);
        connect(identifyButton, &QPushButton::clicked, this, std::move(identify));
        buttons->addWidget(identifyButton);
    }
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(save_);
    column->addLayout(buttons);
    // The buttons are never cut: the sheet grows to hold them side by side.
    const QMargins margins = column->contentsMargins();
    width_ = std::max(sheetWidth, buttons->sizeHint().width() + margins.left() + margins.right());
    setFixedWidth(width_);

    subscription_ = model_->observe([this] { redraw(); });
    redraw();
    name_->setFocus();
}

QtPresetEditor::~QtPresetEditor() {
    // Hidden while the model still exists: hiding moves the focus, and a shortcut field that
    // loses it reports its keys to the model once more.
    hide();
}

void QtPresetEditor::addShortcutField(QVBoxLayout& column) {
    auto* row = new QHBoxLayout();
    auto* label = style::label(text(SettingsText::shortcutLabel), style::Text::body, false, this);
    auto* field = new QtShortcutField(
        model_->shortcut(), [this](const std::string& keys) { model_->setShortcut(keys); }, this);
    field->setObjectName(QStringLiteral("presetShortcut"));
    field->setAccessibleName(text(SettingsText::shortcutLabel));
    field->setToolTip(text(SettingsText::shortcutPlaceholder));
    label->setBuddy(field);
    row->addWidget(label);
    row->addWidget(field, 1);
    column.addLayout(row);

    // Why the keys do nothing yet, or the line to add to the compositor's configuration.
    auto* noteRow = new QHBoxLayout();
    shortcutNote_ = style::label(QString(), style::Text::caption, true, this);
    shortcutNote_->setObjectName(QStringLiteral("shortcutNote"));
    shortcutNote_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    noteRow->addWidget(shortcutNote_, 1);
    copyLine_ = new QPushButton(text(SettingsText::copy), this);
    copyLine_->setObjectName(QStringLiteral("copyShortcutLine"));
    copyLine_->setAutoDefault(false);
    connect(copyLine_, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(shortcutNote_->text()); });
    noteRow->addWidget(copyLine_);
    column.addLayout(noteRow);
}

bool QtPresetEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == automaticLabel_ && event->type() == QEvent::MouseButtonRelease) {
        automatic_->click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void QtPresetEditor::reject() {
    // Escape and the window's close button: the model closes the sheet.
    model_->cancel();
}

void QtPresetEditor::redraw() {
    const QString name = QString::fromStdString(model_->preset().name);
    if (name_->text() != name) {
        name_->setText(name);
    }
    const auto screens = model_->screens();
    if (screens != shownScreens_) {
        rebuildScreens(screens);
    }
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        const QSignalBlocker quiet(boxes_[i]);
        boxes_[i]->setChecked(model_->isTicked(shownScreens_[i].id));
    }
    {
        const QSignalBlocker quiet(automatic_);
        automatic_->setChecked(model_->appliesAutomatically());
    }
    automaticList_->setVisible(model_->appliesAutomatically());
    for (std::size_t i = 0; i < automaticBoxes_.size(); ++i) {
        const QSignalBlocker quiet(automaticBoxes_[i]);
        automaticBoxes_[i]->setChecked(model_->isAttachTicked(shownScreens_[i].id));
    }
    if (shortcutNote_ != nullptr) {
        const auto note = model_->shortcutNote();
        const bool line = note && model_->shortcuts()->configurationLine(
                                      model_->preset().id.string(), model_->shortcut()) == note;
        shortcutNote_->setText(note ? QString::fromStdString(*note) : QString());
        shortcutNote_->setVisible(note.has_value());
        copyLine_->setVisible(line);
    }
    const auto& error = model_->error();
    error_->setText(error ? QString::fromStdString(*error) : QString());
    error_->setVisible(error.has_value());
    fitHeight();
}

void QtPresetEditor::rebuildScreens(const std::vector<PresetEditorScreen>& screens) {
    // Where the keyboard was, so that it stays on the same line of the list.
    int focused = -1;
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        if (boxes_[i]->hasFocus()) {
            focused = static_cast<int>(i);
        }
    }
    while (auto* item = listLayout_->takeAt(0)) {
        // Later: the box that changed the list may be the one whose signal is running now.
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    boxes_.clear();
    shownScreens_ = screens;
    for (const auto& screen : screens) {
        auto* row = new QWidget(listContent_);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* box = new QCheckBox(literalText(screen.name), row);
        box->setObjectName(QStringLiteral("screen:") + QString::fromStdString(screen.id));
        style::setSymbol(box, style::Symbol::display, style::Tone::text);
        box->setAccessibleName(QString::fromStdString(screen.name));
        const std::string id = screen.id;
        connect(box, &QCheckBox::toggled, this,
                [this, id](bool ticked) { model_->setTicked(id, ticked); });
        line->addWidget(box);
        if (!screen.attached) {
            box->setAccessibleDescription(text(SettingsText::notAttached));
            auto* mark =
                style::label(text(SettingsText::notAttached), style::Text::caption, true, row);
            mark->setObjectName(QStringLiteral("notAttached"));
            mark->setWordWrap(false);
            line->addWidget(mark);
        }
        line->addStretch(1);
        listLayout_->addWidget(row);
        row->show(); // now, not a turn of the loop later
        boxes_.push_back(box);
    }
    // The screens of the automatic option: the same list, each once more.
    for (auto* box : automaticBoxes_) {
        automaticLayout_->removeWidget(box);
        box->hide();
        box->deleteLater();
    }
    automaticBoxes_.clear();
    for (const auto& screen : screens) {
        auto* box = new QCheckBox(literalText(screen.name), automaticList_);
        box->setObjectName(QStringLiteral("attached:") + QString::fromStdString(screen.id));
        box->setAccessibleName(QString::fromStdString(screen.name));
        const std::string id = screen.id;
        connect(box, &QCheckBox::toggled, this,
                [this, id](bool ticked) { model_->setAttachTicked(id, ticked); });
        automaticLayout_->addWidget(box);
        box->show();
        automaticBoxes_.push_back(box);
    }
    if (!boxes_.empty() && focused >= 0) {
        boxes_[std::min<std::size_t>(focused, boxes_.size() - 1)]->setFocus();
    }
    // Tab goes from the name field through the list to the buttons.
    QWidget* previous = name_;
    for (auto* box : boxes_) {
        setTabOrder(previous, box);
        previous = box;
    }
    setTabOrder(previous, automatic_);
    previous = automatic_;
    for (auto* box : automaticBoxes_) {
        setTabOrder(previous, box);
        previous = box;
    }
}

void QtPresetEditor::fitHeight() {
    // The list grows with its lines up to its limit, then scrolls; the sheet follows its
    // content.
    listContent_->adjustSize();
    const int content = listLayout_->count() == 0 ? 0 : listContent_->sizeHint().height();
    int listHeight = std::min(content, listMaximumHeight);
    list_->setFixedHeight(listHeight);
    list_->setVisible(content > 0);
    layout()->activate();
    int height = layout()->totalHeightForWidth(width_);
    // Never taller than the screen's room (a large font, a high scale): the list gives up the
    // difference, down to a few lines, and scrolls.
    const QSize room = availableRoom(*this);
    if (room.isValid() && height > room.height() && listHeight > 0) {
        const int fewLines = 3 * fontMetrics().height();
        listHeight =
            std::max(std::min(fewLines, listHeight), listHeight - (height - room.height()));
        list_->setFixedHeight(listHeight);
        layout()->activate();
        height = layout()->totalHeightForWidth(width_);
    }
    setFixedHeight(height);
}

void QtPresetEditor::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Now on its screen, maybe with its frame.
    fitHeight();
}

} // namespace orvane
