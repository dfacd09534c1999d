#pragma once

#include "Orvane/Settings/SettingsContent.hpp"

#include <QMessageBox>

#include <functional>

class QWidget;

// The Settings window's two questions, as message boxes modal to that window. They are open
// when these return; the answer comes through the callback once, unless dismissQuietly takes
// the box away first.
namespace orvane {

// The error alert: warning style, one button. `dismissed` follows "OK", Escape or closing.
QMessageBox* showError(QWidget* window, const ErrorAlertContent& content,
                       std::function<void()> dismissed);

// The delete confirmation: "Cancel" (the default, and Escape) and the destructive "Delete".
// `answered` gets true for "Delete" only.
QMessageBox* askToDelete(QWidget* window, const DeleteConfirmationContent& content,
                         std::function<void(bool confirmed)> answered);

// Closes `box` without an answer.
void dismissQuietly(QMessageBox* box);

} // namespace orvane
