#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QAbstractButton;
class QLabel;
class QWidget;

// The named fonts, colours and symbols of the Settings window and the preset editor, mapped to
// what this desktop has. Everything the two windows draw in a named style comes from here.
namespace orvane::settingsStyle {

// Text styles, as sizes and weights relative to the application font, so that the windows
// follow the user's font size.
enum class Text { body, largeTitle, title2, title3, headline, callout, caption };
QFont font(Text style);

// Colours taken from the application palette (so dark themes work). The green of the active mark
// and the red of errors keep their hue on any palette and are made as light or dark as the
// background needs: text reaches a contrast of 4.5:1, symbols 3:1.
QColor secondary();   // secondary text: the text colour, faded as far as it stays readable
QColor accent();      // the highlight colour, for symbols and focus rings
QColor controlFill(); // behind each preset row
QColor slotFill();    // behind each free slot: the secondary colour, nearly transparent
QColor activeGreen(); // the active mark, a symbol on the row's fill
QColor errorRed();    // error text on the window

// Contrast as the WCAG defines it, from 1 (none) to 21 (black on white), of two opaque colours.
double contrastRatio(const QColor& first, const QColor& second);
// `color` where it has `ratio` with `background`, else the same hue made darker or lighter
// (whichever the background allows) until it has.
QColor readableOn(const QColor& color, const QColor& background, double ratio);
inline constexpr double textContrast = 4.5;
inline constexpr double symbolContrast = 3.0;

// The symbols. Each is the freedesktop icon theme's icon when the theme has one, otherwise a
// drawing of its own in `color`, so that a desktop without an icon theme shows them all.
enum class Symbol { displays, display, activeCheck, ellipsis, plusCircle, moon };
QIcon symbol(Symbol symbol, const QColor& color);
// The drawing alone, whatever the theme has (for tests and for looking at them).
QIcon drawnSymbol(Symbol symbol, const QColor& color);
// The theme's names for the symbol, in the order they are tried.
QStringList themeNames(Symbol symbol);

// A label in `style`, coloured secondary when `secondary` is true; plain text, wrapping.
QLabel* label(const QString& text, Text style, bool secondary, QWidget* parent = nullptr);
// Sets the text colour of `widget` through its palette.
void setTextColor(QWidget* widget, const QColor& color);

// The colours above that widgets are given, by name, so that they are given again whenever the
// application's palette changes (the desktop's style switched between light and dark): the
// text of `widget` in `tone`, and the symbol of a label or a button drawn in `tone`.
enum class Tone { text, buttonText, secondary, accent, activeGreen, errorRed };
QColor colorOf(Tone tone);
void setTextTone(QWidget* widget, Tone tone);
// `size` is the pixmap's side for a label; a button shows the icon at its own icon size.
void setSymbol(QLabel* label, Symbol symbol, Tone tone, int size);
void setSymbol(QAbstractButton* button, Symbol symbol, Tone tone);

// On/off settings ("Start at Login", the Do Not Disturb options): switches where the desktop
// draws them so (GNOME), check boxes elsewhere; chosen once, before the windows are built.
void useSwitches(bool switches);
bool usesSwitches();
// A checkable button for one such setting, of the kind chosen; `text` may be empty when a
// label beside it names it (give it an accessible name then).
QAbstractButton* toggle(const QString& text, QWidget* parent = nullptr);

} // namespace orvane::settingsStyle
