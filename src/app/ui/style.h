#pragma once

class QApplication;
class QIcon;

namespace vardelle {

// The program-wide look: the platform's native style where there is one worth choosing
// ("windowsvista" on Windows), and the fonts and button margins of every button, label and
// group box caption. Widgets that name a font of their own keep it.
void apply_program_style(QApplication& app);

// The icon file "icon.ico" beside the program, or a null icon when it is missing or not an
// image (the window then keeps Qt's default, silently).
QIcon program_icon();

}  // namespace vardelle
