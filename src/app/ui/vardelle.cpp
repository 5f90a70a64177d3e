#include "app/ui/vardelle.h"

#include <QFrame>
#include <QIcon>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>

#include "app/config.h"
#include "app/ui/style.h"
#include "app/ui/window_geometry.h"
#include "app/version.h"
#include "output/ui/run_events.h"
#include "panels/ui/settings_column.h"
#include "preview/ui/render_thread.h"

namespace vardelle {

Vardelle::Vardelle(QMainWindow& root_window, Effects& effects_)
    : root(root_window),
      effects(effects_),
      inputs(std::make_shared<RunInputs>(std::vector<std::filesystem::path>{}, StampSettings{},
                                         nullptr)),
      seal_cache(std::make_shared<SealCache>()),
      render_thread_(std::make_unique<RenderThread>()),
      run_receiver_(std::make_unique<QObject>()),
      mailbox_(std::make_shared<UiMailbox>(run_receiver_.get())) {
  root.setWindowTitle(QStringLiteral("Vardelle v%1").arg(kVersion));
  root.resize(1400, 900);
  root.setMinimumSize(1200, 700);
  set_window_icon();
  center_window();
  const std::filesystem::path home = home_folder();
  config_file = home / kConfigFileName;
  inputs->update_settings([&home](StampSettings& s) { s = default_settings(home); });
  load_config();
  create_ui();
  load_default_stamp();
}

Vardelle::~Vardelle() {
  // A run's worker may go on a little longer; nothing it posts from now on reaches the window.
  mailbox_->close();
}

void Vardelle::set_window_icon() {
  if (const QIcon icon = program_icon(); !icon.isNull()) {
    root.setWindowIcon(icon);
  }
}

// The outer frame goes to the corner, title bar included, as with the About dialog. A screen too
// small for the window, or whose task bar it would cover, gets a smaller window wholly on it.
void Vardelle::center_window() {
  const QScreen& screen = *root.screen();
  const WindowPlacement place =
      place_main_window(screen.geometry(), screen.availableGeometry(), root.size(),
                        root.minimumSize(), kTypicalWindowFrame);
  root.setMinimumSize(place.minimum);
  root.resize(place.size);
  root.move(place.position);
}

void Vardelle::create_ui() {
  create_menu();

  main_frame = new QFrame(&root);
  auto* layout = new QVBoxLayout(main_frame);
  layout->setContentsMargins(10, 10, 10, 10);
  root.setCentralWidget(main_frame);

  paned_window = new QSplitter(Qt::Horizontal, main_frame);
  paned_window->setChildrenCollapsible(false);
  layout->addWidget(paned_window, 1);

  create_left_panel();
  create_right_panel();
  create_bottom_panel();
  // The column starts at the width it asks for; the preview takes the rest.
  const int column = left_container->sizeHint().width();
  paned_window->setSizes({column, root.width() - column});
}

void Vardelle::create_menu() {
  QMenu* help = root.menuBar()->addMenu(QStringLiteral("使用帮助"));
  help->setTearOffEnabled(false);
  help->addAction(QStringLiteral("关于我们"), [this] { show_about_dialog(); });
}

}  // namespace vardelle
