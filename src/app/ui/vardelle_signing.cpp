/*
 * Picks, clears and unlocks the signing certificate. select_certificate only remembers the file.
 * The password is asked for when a run starts, in unlock_certificate, which loads the identity
 * against the current time and shows its common name and expiry. refusal turns each SigningError
 * kind into a message naming the file.
 */
#include <algorithm>
#include <ctime>
#include <memory>
#include <string>

#include "app/ui/effects.h"
#include "app/ui/vardelle.h"
#include "panels/ui/output_section.h"
#include "rules/paths.h"
#include "signing/signing.h"

namespace vardelle {

namespace {

QString file_name_of(const std::filesystem::path& file) {
  return QString::fromStdString(shown_path(file.filename()));
}

// Why the certificate cannot sign, in the user's words.
QString refusal(const SigningError& e, const QString& name) {
  switch (e.kind()) {
    case SigningError::Kind::kUnreadable:
      return QStringLiteral("无法读取证书文件 %1").arg(name);
    case SigningError::Kind::kNotPkcs12:
      return QStringLiteral("%1 不是 PKCS#12 证书文件（.pfx/.p12）").arg(name);
    case SigningError::Kind::kWrongPassword:
      return QStringLiteral("证书 %1 的密码不正确").arg(name);
    case SigningError::Kind::kNoPrivateKey:
      return QStringLiteral("证书文件 %1 中没有与证书对应的私钥").arg(name);
    case SigningError::Kind::kNotYetValid:
      return QStringLiteral("证书 %1 尚未生效").arg(name);
    case SigningError::Kind::kExpired:
      return QStringLiteral("证书 %1 已过期").arg(name);
    case SigningError::Kind::kNoSigningUsage:
      return QStringLiteral("证书 %1 不允许用于签名").arg(name);
  }
  // Reached for a kind not handled above; the error's own text is shown.
  return QString::fromUtf8(e.what());
}

}  // namespace

void Vardelle::select_certificate() {
  const QString chosen = effects.choose_file(
      QStringLiteral("选择数字证书"), QStringLiteral("证书文件 (*.pfx *.p12);;所有文件 (*.*)"));
  if (chosen.isEmpty()) {
    return;
  }
  sign_certificate = text_path(chosen.toStdString());
  output_section->show_certificate(
      QStringLiteral("%1（开始盖章时输入密码）").arg(file_name_of(*sign_certificate)),
      QStringLiteral("blue"), true);
}

void Vardelle::clear_certificate() {
  sign_certificate.reset();
  output_section->show_certificate(QStringLiteral("不签名"), QStringLiteral("gray"), false);
}

// The password lives in memory only while the key is opened with it.
std::optional<std::shared_ptr<const SigningIdentity>> Vardelle::unlock_certificate() {
  // With no certificate chosen, an engaged null pointer tells start_stamping to run unsigned.
  if (!sign_certificate) {
    return std::shared_ptr<const SigningIdentity>();
  }
  const QString name = file_name_of(*sign_certificate);
  std::optional<QString> typed = effects.ask_password(
      QStringLiteral("数字签名"), QStringLiteral("请输入证书 %1 的密码:").arg(name));
  if (!typed) {
    // Cancelling the password box stops the run, just as a refusal does.
    return std::nullopt;
  }
  std::string password = typed->toStdString();
  // The typed QString is overwritten once copied.
  typed->fill(QChar(0));
  std::shared_ptr<const SigningIdentity> identity;
  QString refused;
  try {
    identity = std::make_shared<const SigningIdentity>(
        SigningIdentity::load(*sign_certificate, password, std::time(nullptr)));
  } catch (const SigningError& e) {
    refused = refusal(e, name);
  }
  // Overwritten whether the load succeeded or threw.
  std::fill(password.begin(), password.end(), '\0');
  if (!identity) {
    effects.show_error(QStringLiteral("错误"), QStringLiteral("无法签名: %1").arg(refused));
    return std::nullopt;
  }
  const std::time_t until = identity->not_after();
  char day[16] = {};
  // The expiry date in UTC as YYYY-MM-DD: 10 characters plus the terminator fit in 16.
  std::strftime(day, sizeof day, "%Y-%m-%d", std::gmtime(&until));
  output_section->show_certificate(
      QStringLiteral("%1（有效期至 %2）")
          .arg(QString::fromStdString(identity->common_name()), QString::fromLatin1(day)),
      QStringLiteral("blue"), true);
  return identity;
}

}  // namespace vardelle
