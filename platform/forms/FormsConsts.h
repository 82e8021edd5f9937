// Exception classes and message texts of the window layer.
#pragma once

#include "../graphics/PublicApi.h"

#include "../graphics/SysUtils.h"

namespace PIX32_API vcl {

namespace msg {
inline constexpr TResourceString SParseError = {"%s (%s 行目)", "%s on line %s"};
inline constexpr TResourceString SClassNotFound = {"クラス %s が見つかりません", "Class %s not found"};
inline constexpr TResourceString SUnknownProperty = {"プロパティ %s は存在しません", "Property %s does not exist"};
inline constexpr TResourceString SInvalidPropertyValue = {"プロパティ値が無効です", "Invalid property value"};
inline constexpr TResourceString SResNotFound = {"リソース %s が見つかりません", "Resource %s not found"};
inline constexpr TResourceString SFieldTypeMismatch = {"フィールド %s の型が正しくありません",
                                                       "Field %s has the wrong type"};
inline constexpr TResourceString SMethodNotFound = {"メソッド %s が見つかりません", "Method %s not found"};
inline constexpr TResourceString SImageCanModify = {"ビットマップを含まない画像は変更できません",
                                                    "Cannot modify an image that holds no bitmap"};
// Takes no arguments, and both texts are the same English sentence.
inline constexpr TResourceString SPaintOutsidePaint = {"Canvas is available only while the box is painted",
                                                       "Canvas is available only while the box is painted"};
}  // namespace msg

// ParseLayout raises this for a malformed layout text.
class EParserError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EParserError"; }
};
// Derives from EReadError, so a handler for read errors catches a missing class too; the other
// three classes here are caught only by their own name or as Exception.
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
  // Without its own override a class would report the name of its base.
  const char* ClassName() const noexcept override { return "EInvalidOperation"; }
};

}  // namespace vcl
