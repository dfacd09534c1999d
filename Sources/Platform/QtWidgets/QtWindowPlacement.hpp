#pragma once

#include <QSize>

class QWidget;

namespace orvane {

// Moves `window` wholly onto a lit screen when it is not (window_placement::onLitScreen): onto
// the screen under the pointer, else the primary one.
void keepOnLitScreen(QWidget& window);

// The most room `window` may take without its frame (once it has one) leaving the available
// area of its screen (the primary one before it has a screen); none known without a screen.
QSize availableRoom(const QWidget& window);

// Keeps `window` (with its frame, once it has one) no larger than the available area of its
// screen: the most it may be resized to, and its size now if it was larger.
void fitInAvailableArea(QWidget& window);

// From now on, whenever a screen comes, goes or changes its place or size (a display switched
// on or off, by Orvane or anyone), every visible top-level window of the application that is no
// longer wholly on a lit screen moves onto one. Call once, after the QApplication is made.
void keepWindowsOnLitScreens();

} // namespace orvane
