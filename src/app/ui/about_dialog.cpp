/*
 * Builds the modal "about" window. It shows the program name, version, publisher, a website link
 * and a usage notice in a centred column of labels, with a close button. The link's click runs the
 * open_website callback passed in by the caller. The dialog deletes itself when closed.
 */
#include "app/ui/about_dialog.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/ui/style.h"
#include "app/ui/window_geometry.h"
#include "app/version.h"

namespace vardelle {

namespace {

constexpr const char* kNotice = "本软件仅供合法用途，请勿用于伪造或冒用印章。";

// A label that hands its address to the browser when clicked with the left button.
class LinkLabel final : public QLabel {
 public:
  // The pointing-hand cursor marks the label as clickable. on_click runs on each completed left
  // click.
  LinkLabel(const QString& text, std::function<void()> on_click, QWidget* parent)
      : QLabel(text, parent), on_click_(std::move(on_click)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The click counts only when the left button is released inside the label, so pressing and
    // then dragging off cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
      on_click_();
    }
    // The base handler still runs, so QLabel keeps its usual behaviour for the release.
    QLabel::mouseReleaseEvent(event);
  }

 private:
  std::function<void()> on_click_;
};

void add_label(QVBoxLayout* layout, QLabel* label, const QString& style, int space_below) {
  label->setStyleSheet(style);
  label->setAlignment(Qt::AlignHCenter);
  layout->addWidget(label, 0, Qt::AlignHCenter);
  layout->addSpacing(space_below);
}

}  // namespace

AboutDialog::AboutDialog(QWidget* parent, std::function<void()> open_website) : QDialog(parent) {
  // The dialog deletes itself on close, so the caller can create it with new and keep no pointer.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("about_dialog");
  setWindowTitle(QStringLiteral("关于我们"));
  setFixedSize(420, 320);
  // A missing program icon leaves the window's default icon.
  if (const QIcon icon = program_icon(); !icon.isNull()) {
    setWindowIcon(icon);
  }
  setWindowModality(Qt::ApplicationModal);

  // parent must not be null, because its screen sets where the fixed-size dialog is placed.
  const QRect screen = parent->screen()->geometry();
  const QPoint corner = dialog_position(screen.width(), screen.height(), width(), height());
  move(corner);

  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(30, 30, 30, 30);
  frame->setSpacing(0);

  // %1 takes the point size, so each label shares the family and varies only in size and extra
  // rules.
  const QString font = QStringLiteral("font-family: 'Microsoft YaHei'; font-size: %1pt;");
  add_label(frame, new QLabel(QStringLiteral("Vardelle"), this),
            font.arg(18) + "font-weight: bold;", 10);
  add_label(frame, new QLabel(QStringLiteral("版本：v%1").arg(kVersion), this), font.arg(10), 20);
  auto* separator = new QFrame(this);
  separator->setFrameShape(QFrame::HLine);
  separator->setFrameShadow(QFrame::Sunken);
  frame->addWidget(separator);
  frame->addSpacing(20);
  add_label(frame, new QLabel(QStringLiteral("Holtmere"), this),
            font.arg(12) + "font-weight: bold;", 10);
  auto* link =
      new LinkLabel(QStringLiteral("官网：%1").arg(kWebsite), std::move(open_website), this);
  link->setObjectName("website_label");
  add_label(frame, link, font.arg(10) + "color: blue;", 20);
  add_label(frame, new QLabel(QString::fromUtf8(kNotice), this), font.arg(9) + "color: gray;", 15);

  auto* close = new QPushButton(QStringLiteral("关闭"), this);
  // Twelve characters of the button's font, as wide as twelve digits.
  close->setMinimumWidth(close->fontMetrics().horizontalAdvance(QString(12, '0')) + 12);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  frame->addWidget(close, 0, Qt::AlignHCenter);
  frame->addSpacing(10);
  // The stretch takes up the rest of the fixed 320-pixel height, so the content stays at the top.
  frame->addStretch(1);
}

}  // namespace vardelle
