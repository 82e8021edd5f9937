// Exception classes and message texts of the window layer.
#pragma once

#include "../graphics/PublicApi.h"

#include "../graphics/SysUtils.h"

namespace PIX32_API vcl {

namespace msg {
inline constexpr const char* SParseError = "%s (%s 行目)";
inline constexpr const char* SClassNotFound = "クラス %s が見つかりません";
inline constexpr const char* SUnknownProperty = "プロパティ %s は存在しません";
inline constexpr const char* SInvalidPropertyValue = "プロパティ値が無効です";
inline constexpr const char* SResNotFound = "リソース %s が見つかりません";
inline constexpr const char* SFieldTypeMismatch = "フィールド %s の型が正しくありません";
inline constexpr const char* SMethodNotFound = "メソッド %s が見つかりません";
inline constexpr const char* SImageCanModify = "ビットマップを含まない画像は変更できません";
inline constexpr const char* SPaintOutsidePaint = "Canvas is available only while the box is painted";
}  // namespace msg

class EParserError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EParserError"; }
};
class EClassNotFound : public EReadError {
 public:
  using EReadError::EReadError;
  const char* ClassName() const noexcept override { return "EClassNotFound"; }
};
class EResNotFound : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EResNotFound"; }
};
class EInvalidOperation : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EInvalidOperation"; }
};

}  // namespace vcl
