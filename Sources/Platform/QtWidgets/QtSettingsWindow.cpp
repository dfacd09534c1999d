#include "Platform/QtWidgets/QtSettingsWindow.hpp"
#include "Platform/QtWidgets/QtWindowPlacement.hpp"

#include "Orvane/Settings/PresetEditorModel.hpp"
#include "Orvane/Settings/SettingsText.hpp"
#include "OrvaneCore/Translation.hpp"
#include "Platform/QtWidgets/QtDisplaysSection.hpp"
#include "Platform/QtWidgets/QtFreeSlotButton.hpp"
#include "Platform/QtWidgets/QtPresetEditor.hpp"
#include "Platform/QtWidgets/QtPresetRow.hpp"
#include "Platform/QtWidgets/QtReconnectAllShortcut.hpp"
#include "Platform/QtWidgets/QtSettingsAlerts.hpp"
#include "Platform/QtWidgets/QtSettingsStyle.hpp"
#include "Platform/QtWidgets/QtWindowKeys.hpp"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvane {

namespace style = settingsStyle;

namespace {

// The height a tiling compositor's title bar and bar take, which Qt does not see.
constexpr int unseenDecorations = 64;

// One of the windows' own texts, in the user's language.
QString text(const char* english) {
    return QString::fromUtf8(_(english));
}

// Tells when the window is resized to a height other than the one it was last given, by
// anything but the window itself (the user, dragging its edge): the window keeps such a height.
class ResizeWatch final : public QObject {
public:
    ResizeWatch(QWidget* window, std::shared_ptr<QtSettingsWindow::HeightFit> fit)
        : QObject(window), fit_(std::move(fit)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && !fit_->ownResize && fit_->fitted >= 0 &&
            static_cast<QResizeEvent*>(event)->size().height() != fit_->fitted) {
            fit_->userSized = true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::shared_ptr<QtSettingsWindow::HeightFit> fit_;
};

// The action is a child of `window` and dies with it. ApplicationShortcut lets the keys work from
// the application's other windows too, such as the editor. The action is returned so that the
// caller can name it.
QAction* shortcut(QWidget* window, const char* keys, std::function<void()> action) {
    auto* result = new QAction(window);
    result->setShortcut(QKeySequence(QString::fromLatin1(keys)));
    result->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(result, &QAction::triggered, window, std::move(action));
    window->addAction(result);
    return result;
}

} // namespace

QtSettingsWindow::QtSettingsWindow(PresetController& controller, Hooks hooks)
    : controller_(controller), hooks_(std::move(hooks)) {}

QtSettingsWindow::~QtSettingsWindow() {
    // The widgets call the model; they go first.
    subscription_.cancel();
    // The subscription is already cancelled, so nothing that happens while these widgets go can
    // start a redraw. The pointers are QPointers: a widget that is already gone reads as null, and
    // deleting it does nothing. The model, a member, outlives them all.
    delete errorBox_;
    delete deleteBox_;
    delete editor_;
    delete window_;
    delete menuSection_; // given before the window was built, it has no parent yet
}

void QtSettingsWindow::show() {
    if (!window_) {
        build();
    }
    model_->willShow();
    if (startAtLogin_) {
        startAtLogin_->refresh();
    }
    if (!window_->isVisible()) {
        focusFirst(controls());
        openedOn_ = window_->focusWidget();
    }
    if (hooks_.floating) {
        fitHeightToContent();
    }
    window_->show();
    if (!hooks_.floating) {
        fit_->ownResize = true;
        fitInAvailableArea(*window_);
        fit_->ownResize = false;
    }
    fitHeightToContent();
    keepOnLitScreen(*window_);
    window_->raise();
    window_->activateWindow();
}

void QtSettingsWindow::showStartAtLogin() {
    show();
    if (!startAtLogin_) {
        return;
    }
    // The row is at the window's foot, below the presets: scrolled into view, its control takes
    // the keyboard (space copies the line, or switches).
    if (QLayout* layout = scroll_->widget()->layout()) {
        layout->activate(); // a window shown just now has not placed its rows yet
    }
    scroll_->ensureWidgetVisible(startAtLogin_);
    if (QWidget* control = startAtLogin_->control()) {
        control->setFocus(Qt::OtherFocusReason);
    }
}

void QtSettingsWindow::setNote(const QString& note) {
    note_ = note;
    if (noteLabel_ != nullptr) {
        noteLabel_->setText(note_);
        noteLabel_->setVisible(!note_.isEmpty());
        fitHeightSoon();
    }
}

void QtSettingsWindow::setMenuSection(QtDisplaysSection* section) {
    if (menuSection_ && menuSection_ != section) {
        menuSection_->hide();
        menuSection_->deleteLater();
    }
    menuSection_ = section;
    if (section == nullptr) {
        return;
    }
    section->setRowsChanged([this] {
        if (window_) {
            orderTabs();
            focusFirstUnlessMoved();
            fitHeightSoon();
        }
    });
    if (column_ != nullptr) {
        column_->insertWidget(1, section);
        section->show();
        orderTabs();
        focusFirstUnlessMoved();
        fitHeightSoon();
    }
}

// Needs a built window. The new first control becomes openedOn_, so the focus can move up again
// with the next late arrival.
void QtSettingsWindow::focusFirstUnlessMoved() {
    // The displays often come after the window opened (they are listed later, or the section
    // joins an open window): the focus moves up to the first of them unless the user has moved
    // it meanwhile.
    if (window_->focusWidget() == openedOn_) {
        focusFirst(controls());
        openedOn_ = window_->focusWidget();
    }
}

void QtSettingsWindow::build() {
    model_ = std::make_unique<SettingsViewModel>(controller_, hooks_.doNotDisturbPreset);

    window_ = new QWidget();
    window_->setObjectName(QStringLiteral("settingsWindow"));
    window_->setWindowTitle(text(SettingsText::windowTitle));
    if (hooks_.floating) {
        window_->setWindowFlag(Qt::Dialog);
    }
    window_->resize(side, side);
    new ResizeWatch(window_, fit_);
    auto* frame = new QVBoxLayout(window_);
    frame->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(window_);
    scroll_ = scroll;
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frame->addWidget(scroll);

    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("settingsContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(22);
    column->addWidget(buildHeader());
    column_ = column;
    if (menuSection_) {
        column->addWidget(menuSection_);
    }
    column->addLayout(buildPresets());
    column->addWidget(buildFocusBox());
    if (hooks_.shortcuts != nullptr) {
        column->addWidget(new QtReconnectAllShortcut(*hooks_.shortcuts, controller_, content));
    }
    if (hooks_.startAtLogin) {
        startAtLogin_ = new QtStartAtLogin(*hooks_.startAtLogin, content);
        column->addWidget(startAtLogin_);
    }
    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);
    column->addWidget(style::label(text(SettingsText::footer), style::Text::caption, true));
    column->addStretch(1);
    scroll->setWidget(content);
    // As narrow as the text that cannot wrap allows, beside the scroll bar; as low as half the
    // usual height, the rest reached by scrolling.
    window_->setMinimumSize(content->minimumSizeHint().width() +
                                scroll->verticalScrollBar()->sizeHint().width(),
                            side / 2);
    giveWindowKeys(*window_);
    shortcut(window_, "Ctrl+,", [this] { show(); });
    shortcut(window_, "Ctrl+Q", [this] {
        hooks_.quit();
    })->setObjectName(QStringLiteral("quitAction"));

    subscription_ = model_->observe([this] { redraw(); });
    redraw();
    if (menuSection_) {
        orderTabs();
    }
    if (!hooks_.floating) {
        fitInAvailableArea(*window_);
        fitHeightToContent();
    }

    // Centred once; afterwards the window stays where the user puts it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        window_->move(screen->availableGeometry().center() - window_->rect().center());
    }
}

QWidget* QtSettingsWindow::buildHeader() {
    auto* header = new QWidget();
    auto* lines = new QVBoxLayout(header);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    lines->addWidget(style::label(text(SettingsText::headline), style::Text::largeTitle, false));
    lines->addWidget(style::label(text(SettingsText::tagline), style::Text::body, true));
    // The note may have been set before the build, when there was no label to take it.
    noteLabel_ = style::label(note_, style::Text::callout, false);
    noteLabel_->setObjectName(QStringLiteral("trayNote"));
    noteLabel_->setVisible(!note_.isEmpty());
    lines->addWidget(noteLabel_);
    return header;
}

QVBoxLayout* QtSettingsWindow::buildPresets() {
    presets_ = new QVBoxLayout();
    presets_->setSpacing(12);

    auto* title = new QHBoxLayout();
    // One line: a label that may wrap is squeezed by the stretch beside it, and a longer title
    // (German) would break in two.
    auto* presetsTitle =
        style::label(text(SettingsText::presetsTitle), style::Text::headline, false);
    presetsTitle->setWordWrap(false);
    title->addWidget(presetsTitle);
    title->addStretch(1);
    count_ = style::label(QString(), style::Text::body, true);
    count_->setObjectName(QStringLiteral("presetCount"));
    count_->setWordWrap(false);
    title->addWidget(count_);
    presets_->addLayout(title);

    // The preset rows go between the title and the free slots.
    for (int i = 0; i < static_cast<int>(PresetCollection::limit); ++i) {
        auto* slot = new QtFreeSlotButton();
        slot->setObjectName(QStringLiteral("freeSlot"));
        style::setSymbol(slot, style::Symbol::plusCircle, style::Tone::accent);
        QObject::connect(slot, &QAbstractButton::clicked, slot, [this] { model_->create(); });
        slot->hide();
        presets_->addWidget(slot);
        freeSlots_.push_back(slot);
    }

    progress_ = new QWidget();
    progress_->setObjectName(QStringLiteral("progressRow"));
    auto* progressLine = new QHBoxLayout(progress_);
    progressLine->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar(progress_);
    spinner->setRange(0, 0); // no steps to count: it only shows that work goes on
    spinner->setTextVisible(false);
    spinner->setFixedSize(64, 8);
    auto* switching = style::label(text(SettingsText::switching), style::Text::body, true);
    switching->setWordWrap(false);
    spinner->setAccessibleName(switching->text());
    progressLine->addWidget(spinner);
    progressLine->addWidget(switching);
    progressLine->addStretch(1);
    progress_->hide();
    presets_->addWidget(progress_);

    status_ = style::label(QString(), style::Text::caption, true);
    status_->setObjectName(QStringLiteral("statusLine"));
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    status_->hide();
    presets_->addWidget(status_);
    return presets_;
}

QWidget* QtSettingsWindow::buildFocusBox() {
    auto* box = new QGroupBox();
    box->setObjectName(QStringLiteral("focusBox"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(8 + 6, 8 + 6, 8 + 6, 8 + 6);
    column->setSpacing(8);

    auto* title = new QHBoxLayout();
    title->setSpacing(6);
    const QFont headline = style::font(style::Text::headline);
    const int moonSize = QFontMetrics(headline).height();
    auto* moon = new QLabel();
    style::setSymbol(moon, style::Symbol::moon, style::Tone::accent, moonSize);
    title->addWidget(moon);
    title->addWidget(style::label(text(SettingsText::focusTitle), style::Text::headline, false), 1);
    column->addLayout(title);

    column->addWidget(
        style::label(text(SettingsText::focusExplanation), style::Text::callout, true));
    column->addWidget(style::label(text(SettingsText::focusRestore), style::Text::caption, true));
    openFocus_ = new QPushButton(text(SettingsText::openFocusSettings));
    openFocus_->setObjectName(QStringLiteral("openFocusSettings"));
    openFocus_->setAutoDefault(false);
    QObject::connect(openFocus_, &QPushButton::clicked, openFocus_, [this] {
        if (hooks_.openFocusSettings) {
            hooks_.openFocusSettings();
        }
    });
    column->addWidget(openFocus_, 0, Qt::AlignLeft);
    column->addWidget(style::label(text(SettingsText::focusShortcuts), style::Text::caption, true));
    return box;
}

// Brings the widgets in line with the model. A call that arrives while one is running only sets
// redrawAgain_, and the running one goes round again with fresh content. So no draw starts inside
// another, where it could change rows_ or open a second editor halfway through, and no change is
// lost.
void QtSettingsWindow::redraw() {
    // Opening the editor reads the displays, which tells the observers again.
    if (redrawing_) {
        redrawAgain_ = true;
        return;
    }
    redrawing_ = true;
    do {
        redrawAgain_ = false;
        const SettingsContent content = model_->content();
        if (content == drawn_) {
            // In a do-while loop this jumps to the condition, not to the top: equal content ends
            // the loop unless another change was reported meanwhile.
            continue;
        }
        drawRows(content);
        drawAlerts(content);
        drawEditor(content.editorShown);
        // Stored after drawing, so the next round compares with what is really on screen. If
        // opening the editor reported a change that leaves the content equal, that round draws
        // nothing.
        drawn_ = content;
    } while (redrawAgain_);
    redrawing_ = false;
}

void QtSettingsWindow::drawRows(const SettingsContent& content) {
    count_->setText(QString::fromStdString(content.countLabel));
    const bool sameRows = rows_.size() == content.rows.size();
    while (rows_.size() > content.rows.size()) {
        // Later: the row may be running the action that removed its preset.
        rows_.back()->hide();
        rows_.back()->deleteLater();
        rows_.pop_back();
    }
    while (rows_.size() < content.rows.size()) {
        auto* row = new QtPresetRow({[this](const Uuid& id) { model_->apply(id); },
                                     [this](const Uuid& id) { model_->edit(id); },
                                     [this](const Uuid& id) { model_->askToDelete(id); }});
        presets_->insertWidget(1 + static_cast<int>(rows_.size()), row);
        row->show(); // now, not a turn of the loop later
        rows_.push_back(row);
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i]->setContent(content.rows[i]);
    }
    for (std::size_t i = 0; i < freeSlots_.size(); ++i) {
        auto* slot = freeSlots_[i];
        if (i < content.freeSlots.size()) {
            const QString label = QString::fromStdString(content.freeSlots[i].label);
            slot->setText(label);
            slot->setAccessibleName(label);
            slot->setEnabled(content.freeSlots[i].enabled);
            slot->show();
        } else {
            slot->hide();
        }
    }
    progress_->setVisible(content.progress.has_value());
    status_->setText(content.statusLine ? QString::fromStdString(*content.statusLine) : QString());
    status_->setVisible(content.statusLine.has_value());
    if (!sameRows) {
        orderTabs();
    }
    fitHeightSoon();
}

void QtSettingsWindow::fitHeightSoon() {
    if (fitPending_ || !window_) {
        return;
    }
    fitPending_ = true;
    QTimer::singleShot(0, window_, [this] {
        fitPending_ = false;
        fitHeightToContent();
    });
}

void QtSettingsWindow::fitHeightToContent() {
    // A height of the user's own stays.
    if (!window_ || fit_->userSized) {
        return;
    }
    QWidget* content = scroll_->widget();
    content->layout()->activate();
    // The height its text needs beside a scroll bar: a little more than without one, so that a
    // bar the scroll area showed while the content was taller goes again (the scroll area
    // looks at the content's height at the width it has now).
    const int forWidth = content->heightForWidth(window_->width() -
                                                 scroll_->verticalScrollBar()->sizeHint().width());
    // The scroll area never makes the content lower than its minimum (its text wrapped at the
    // narrowest width), which can be a little more than the height at this width.
    int wanted = std::max(forWidth > 0 ? forWidth : content->sizeHint().height(),
                          content->minimumSizeHint().height());
    const QSize room = availableRoom(*window_);
    if (room.isValid()) {
        wanted = std::min(wanted, room.height());
    }
    if (hooks_.floating) {
        // A dialog of one size, which the user does not resize. The compositor's title bar and
        // its bars (waybar) are not in the room Qt knows of on Wayland: the window leaves them
        // some, lest it be placed under a bar.
        if (room.isValid()) {
            wanted = std::min(wanted, room.height() - unseenDecorations);
        }
        window_->setFixedSize(
            QSize(side, wanted).boundedTo(room.isValid() ? room : QSize(side, wanted)));
        return;
    }
    wanted = std::max(wanted, window_->minimumHeight());
    fit_->fitted = wanted;
    if (wanted != window_->height()) {
        fit_->ownResize = true;
        window_->resize(window_->width(), wanted);
        fit_->ownResize = false;
    }
}

// Free slots and the status line are listed even while hidden, so the tab order needs no update
// when they appear. May be called only after the build, since status_ and openFocus_ are null
// before it.
std::vector<QWidget*> QtSettingsWindow::controls() const {
    std::vector<QWidget*> order;
    if (menuSection_) {
        // Where it stands in for the tray menu, it comes first, as it does in the window.
        order = menuSection_->controls();
    }
    for (auto* row : rows_) {
        order.push_back(row->applyButton());
        order.push_back(row->manageButton());
    }
    order.insert(order.end(), freeSlots_.begin(), freeSlots_.end());
    order.push_back(status_);
    order.push_back(openFocus_);
    return order;
}

void QtSettingsWindow::orderTabs() {
    // The rows are made after the controls below them; Tab goes down the window.
    const std::vector<QWidget*> order = controls();
    // Each call places one control right after its predecessor, so the pairs must be linked from
    // the top down to form a single chain.
    for (std::size_t i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
}

// Boxes the content no longer asks for are closed before new ones open, so a question replaced by
// an error does not leave both on screen. A box that is already open is left alone and keeps its
// text.
void QtSettingsWindow::drawAlerts(const SettingsContent& content) {
    if (!content.deleteConfirmation && deleteBox_) {
        dismissQuietly(deleteBox_);
        deleteBox_ = nullptr;
    }
    if (!content.errorAlert && errorBox_) {
        dismissQuietly(errorBox_);
        errorBox_ = nullptr;
    }
    if (content.deleteConfirmation && !deleteBox_) {
        deleteBox_ = askToDelete(window_, *content.deleteConfirmation, [this](bool confirmed) {
            // Cleared before the model is told: its answer can lead straight back here through
            // redraw(), which would otherwise try to dismiss the box that is just finishing. The
            // error box below follows the same order.
            deleteBox_ = nullptr;
            confirmed ? model_->confirmDelete() : model_->cancelDelete();
        });
    }
    if (content.errorAlert && !errorBox_) {
        errorBox_ = showError(window_, *content.errorAlert, [this] {
            errorBox_ = nullptr;
            model_->dismissError();
        });
    }
}

// Opens or closes the editor to match `shown`; when it already matches, nothing happens and the
// user's input in an open editor is untouched.
void QtSettingsWindow::drawEditor(bool shown) {
    if (!shown && editor_) {
        // Later: the editor may be running the save or cancel that closed it.
        editor_->hide();
        editor_->deleteLater();
        // The deletion comes later, and until then the QPointer would still be set; a new request
        // to show the editor would find the old one and open nothing.
        editor_ = nullptr;
        window_->activateWindow();
    }
    if (shown && !editor_) {
        auto model = model_->makeEditor();
        // With no model there is nothing to edit, and editor_ stays null.
        if (!model) {
            return;
        }
        // Has to come before the model is moved into the editor, which owns it from then on.
        if (hooks_.shortcuts != nullptr) {
            model->attachShortcuts(*hooks_.shortcuts);
        }
        editor_ = new QtPresetEditor(std::move(model), window_, hooks_.identify);
        editor_->open();
        keepOnLitScreen(*editor_);
    }
}

} // namespace orvane
