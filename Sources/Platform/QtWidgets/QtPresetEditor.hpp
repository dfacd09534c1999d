#pragma once

#include "Orvane/Settings/PresetEditorModel.hpp"

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace orvane {

// The preset editor: a window-modal sheet, 440 wide, over the Settings window. It draws its
// model and hands every edit and button to it; the model closes the sheet through the
// Settings window. Escape and closing the window are "Cancel"; Return is "Save Preset".
class QtPresetEditor final : public QDialog {
public:
    // `identify`, when given, is "Identify": the monitors show their numbers.
    QtPresetEditor(std::unique_ptr<PresetEditorModel> model, QWidget* parent,
                   std::function<void()> identify = {});
    ~QtPresetEditor() override;

    PresetEditorModel& model() { return *model_; }

    // The sheet's width, unless its buttons need more (longer words, a larger font).
    static constexpr int sheetWidth = 440;
    static constexpr int listMaximumHeight = 220;

protected:
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    void rebuildScreens(const std::vector<PresetEditorScreen>& screens);
    void fitHeight();
    void addShortcutField(QVBoxLayout& column);

    std::unique_ptr<PresetEditorModel> model_;
    PresetEditorModel::Observers::Subscription subscription_;
    std::vector<PresetEditorScreen> shownScreens_;
    std::vector<QCheckBox*> boxes_;
    // "Apply automatically when these displays are attached" and its screens, shown while on.
    QAbstractButton* automatic_ = nullptr;
    QLabel* automaticLabel_ = nullptr;
    QWidget* automaticList_ = nullptr;
    QVBoxLayout* automaticLayout_ = nullptr;
    std::vector<QCheckBox*> automaticBoxes_;
    QLineEdit* name_ = nullptr;
    QScrollArea* list_ = nullptr;
    QWidget* listContent_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* shortcutNote_ = nullptr;
    QPushButton* copyLine_ = nullptr;
    int width_ = sheetWidth;
};

} // namespace orvane
