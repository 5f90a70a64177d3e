/*
 * Builds the error box text for an output folder a run cannot use, worded by the error's kind.
 */
#include "output/ui/output_dir_messages.h"

#include "rules/paths.h"

namespace vardelle {

QString output_dir_box_text(const OutputDirError& error) {
  if (error.kind() == OutputDirError::Kind::kNotWritable) {
    return QStringLiteral("输出目录没有写入权限：\n%1\n\n请更换输出目录。")
        .arg(QString::fromStdString(shown_path(error.folder())));
  }
  // Any other kind shows the error's reason instead of the folder path.
  return QStringLiteral("无法创建输出目录：\n%1\n\n请检查路径或权限。")
      .arg(QString::fromStdString(error.reason()));
}

}  // namespace vardelle
