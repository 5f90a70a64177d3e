#pragma once

#include <QFrame>

class QPushButton;

namespace vardelle {

// The column's last section: the start button, "💾 保存配置" and "📂 打开输出目录".
class ActionButtons final : public QFrame {
 public:
  explicit ActionButtons(QWidget* parent);

  QPushButton* start_btn;
  QPushButton* save_btn;
  QPushButton* open_btn;
};

}  // namespace vardelle
