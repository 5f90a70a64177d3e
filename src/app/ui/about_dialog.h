#pragma once

#include <QDialog>

#include <functional>

namespace vardelle {

// The maker's web site, shown and opened by the About dialog.
inline constexpr const char* kWebsite = "https://www.holtmere.com";

// The About dialog: the program's name and version, the maker and its web site, a notice and a
// close button. Application-modal, centred on the screen of `parent`, deleted when closed. A left
// click on the web address calls `open_website`; the dialog stays open.
class AboutDialog final : public QDialog {
 public:
  AboutDialog(QWidget* parent, std::function<void()> open_website);
};

}  // namespace vardelle
