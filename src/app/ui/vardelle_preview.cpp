#include <QSplitter>

#include "app/ui/vardelle.h"
#include "preview/ui/preview_pane.h"

namespace vardelle {

// The preview pane, the right pane; it takes two shares of width the window gains or loses.
void Vardelle::create_right_panel() {
  right_panel = new PreviewPane(paned_window);
  paned_window->addWidget(right_panel);
  paned_window->setStretchFactor(paned_window->indexOf(right_panel), 2);
}

// The preview renders nothing yet: these keep only which file and page it shows.
void Vardelle::load_pdf_preview(const std::filesystem::path& path) {
  current_preview_pdf = path;
  current_page_index = 0;
}

void Vardelle::clear_preview() {
  current_preview_pdf.reset();
  current_page_index = 0;
}

void Vardelle::render_page(int) {}

void Vardelle::preview_stamp() {}

}  // namespace vardelle
