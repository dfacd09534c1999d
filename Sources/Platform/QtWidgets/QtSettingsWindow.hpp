#pragma once

#include "Orvane/Presets/PresetController.hpp"
#include "Orvane/Settings/SettingsViewModel.hpp"
#include "Orvane/Tray/ShellPorts.hpp"
#include "Platform/QtWidgets/QtPresetEditor.hpp"
#include "Platform/QtWidgets/QtStartAtLogin.hpp"

#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;

class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace orvane {

class QtDisplaysSection;
class QtFreeSlotButton;
class QtPresetRow;

// The Settings window: one per process, built on the first show (640 wide and as tall as its
// content where the screen has room, resizable down to what its text needs and never beyond the
// screen's available area, its content scrolling; titled "Orvane", centred once) and only hidden
// when closed, so its place and its view's state survive until the next show. It draws
// SettingsViewModel's content after every change and hands every control to it; the preset editor
// opens over it as a window-modal sheet, the error alert and the delete question as window-modal
// message boxes.
//
// While it is active its keys of the application menu work: Ctrl+, shows it, Ctrl+Q asks to
// quit; Escape and Ctrl+W close it, Return presses the focused button, and it opens with its
// first control focused.
class QtSettingsWindow final : public SettingsWindow {
public:
    struct Hooks {
        // Asks to end the application (Ctrl+Q).
        std::function<void()> quit;
        // "Do Not Disturb Settings…".
        std::function<void()> openFocusSettings;
        // The preset Do Not Disturb turns on, for the delete question (none: never asked).
        SettingsViewModel::DoNotDisturbPreset doNotDisturbPreset = {};
        // The keyboard shortcuts, edited in the preset editor (none: no shortcut field).
        PresetShortcuts* shortcuts = nullptr;
        // "Identify" in the editor (none: no such button).
        std::function<void()> identify = {};
        // A tiling desktop (sway) gives a resizable window a tile (half the screen, say) and
        // floats dialogs: the window is then a dialog of one size, as large as the screen
        // allows.
        bool floating = false;
        // "Start at Login" (none: not in the window).
        std::optional<QtStartAtLogin::Port> startAtLogin = {};
    };

    static constexpr int side = 640;

    // The height the window was last given to fit its content, whether it is resizing itself
    // now, and whether anything else (the user) has given it another height since.
    struct HeightFit {
        int fitted = -1;
        bool ownResize = false;
        bool userSized = false;
    };

    // `controller` must outlive the window.
    QtSettingsWindow(PresetController& controller, Hooks hooks);
    ~QtSettingsWindow() override;
    QtSettingsWindow(const QtSettingsWindow&) = delete;
    QtSettingsWindow& operator=(const QtSettingsWindow&) = delete;

    void show() override;
    void showStartAtLogin() override;
    // A note under the header (how to get the tray icon); empty hides it.
    void setNote(const QString& note);
    // A section under the note that stands in for the tray menu (the window takes it over);
    // null takes it away again.
    void setMenuSection(QtDisplaysSection* section);

    // For tests: the window (null before the first show), its view model and the open editor.
    QWidget* window() const { return window_; }
    SettingsViewModel* model() const { return model_.get(); }
    QtPresetEditor* editor() const { return editor_; }

private:
    void build();
    QWidget* buildHeader();
    QVBoxLayout* buildPresets();
    QWidget* buildFocusBox();
    void redraw();
    void drawRows(const SettingsContent& content);
    void drawAlerts(const SettingsContent& content);
    void drawEditor(bool shown);
    // The window's controls in keyboard order, top to bottom.
    std::vector<QWidget*> controls() const;
    void orderTabs();
    void focusFirstUnlessMoved();
    // As tall as the content needs at the window's width, within the screen's room, unless
    // the user has given the window another height; soon: after the layouts have settled.
    void fitHeightToContent();
    void fitHeightSoon();

    PresetController& controller_;
    Hooks hooks_;
    QString note_;
    std::unique_ptr<SettingsViewModel> model_;
    SettingsViewModel::Observers::Subscription subscription_;
    std::optional<SettingsContent> drawn_;
    bool redrawing_ = false;
    bool redrawAgain_ = false;

    QPointer<QWidget> window_;
    QScrollArea* scroll_ = nullptr;
    std::shared_ptr<HeightFit> fit_ = std::make_shared<HeightFit>();
    bool fitPending_ = false;
    QLabel* noteLabel_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QPointer<QtDisplaysSection> menuSection_;
    QLabel* count_ = nullptr;
    QVBoxLayout* presets_ = nullptr;
    std::vector<QtPresetRow*> rows_;
    std::vector<QtFreeSlotButton*> freeSlots_;
    QWidget* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* openFocus_ = nullptr;
    // The control that had the focus when the window opened.
    QPointer<QWidget> openedOn_;
    QPointer<QtPresetEditor> editor_;
    QPointer<QtStartAtLogin> startAtLogin_;
    QPointer<QMessageBox> errorBox_;
    QPointer<QMessageBox> deleteBox_;
};

} // namespace orvane
