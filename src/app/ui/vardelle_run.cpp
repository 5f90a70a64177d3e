#include <QFrame>
#include <QLayout>

#include "app/ui/vardelle.h"
#include "output/batch_stamper.h"
#include "output/log_sink.h"
#include "output/ui/progress_panel.h"

namespace vardelle {

// The progress panel, below the panes across the window's width at its natural height.
void Vardelle::create_bottom_panel() {
  bottom_panel = new ProgressPanel(main_frame);
  main_frame->layout()->addWidget(bottom_panel);
}

// The run in the window comes with the progress panel.
void Vardelle::start_stamping() {}

void Vardelle::stamp_pdf(const std::filesystem::path& input_path,
                         const std::filesystem::path& output_path) {
  StampInputs now = inputs->stamp_inputs();
  ConsoleLog log;
  document_stamper(seal_cache)()(
      {input_path, output_path, std::move(now.settings), std::move(now.seal)}, log);
}

}  // namespace vardelle
