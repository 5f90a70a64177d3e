#pragma once

class QApplication;

namespace vardelle {

// The program-wide look: the platform's native style where there is one worth choosing
// ("windowsvista" on Windows), and the fonts and button margins of every button, label and
// group box caption. Widgets that name a font of their own keep it.
void apply_program_style(QApplication& app);

}  // namespace vardelle
