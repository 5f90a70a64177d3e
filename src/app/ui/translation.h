#pragma once

class QApplication;

namespace vardelle {

// Puts Qt's own texts into Simplified Chinese, whatever the system's language, so that the
// buttons of message boxes read 确定 and 取消 and Qt's file choosers speak Chinese like the rest
// of the window: from the translation the program carries as the resource
// ":/translations/qtbase_zh_CN.qm". Returns whether it was installed; without it Qt's texts
// stay English.
bool install_chinese_translation(QApplication& app);

}  // namespace vardelle
