// The platform's exception classes and its message texts.
//
// Every failure of the platform and of the library is an exception derived from
// vcl::Exception, which carries the message text exactly as the user sees it.
#pragma once

#include "PublicApi.h"

#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

namespace PIX32_API vcl {

// True when the user's messages are Japanese: the first of LC_ALL, LC_MESSAGES and LANG
// that is set and not empty names a Japanese locale (ja, ja_JP.UTF-8, ...).
bool MessagesInJapanese();

// A resource string: the platform's Japanese text and its English one, the Japanese under
// a Japanese locale and the English otherwise, chosen each time the text is taken.
struct TResourceString {
  const char* Japanese;
  const char* English;
  const char* Text() const { return MessagesInJapanese() ? Japanese : English; }
  operator const char*() const { return Text(); }
  operator std::string() const { return Text(); }
  friend bool operator==(const std::string& A, const TResourceString& B) { return A == B.Text(); }
};

// The platform's resource strings.
namespace msg {
inline constexpr TResourceString SAssignError = {"%s を %s に代入することはできません", "Cannot assign a %s to a %s"};
inline constexpr TResourceString SFOpenErrorEx = {"ファイル %s は開けません。 %s ", "Cannot open file %s. %s"};
inline constexpr TResourceString SInvalidBitmap = {"ビットマップ画像が無効です", "Bitmap image is not valid"};
inline constexpr TResourceString SReadError = {"ストリームからの読み取りエラー", "Stream read error"};
inline constexpr TResourceString SWriteError = {"ストリームへの書き込みエラー", "Stream write error"};
inline constexpr TResourceString SFCreateErrorEx = {"ファイル %s を作成できません。 %s ", "Cannot create file %s. %s"};
inline constexpr TResourceString SOutOfMemory = {"メモリが不足しています", "Out of memory"};
inline constexpr TResourceString SListIndexError = {"リストのインデックスが範囲を超えています (%s)",
                                                    "List index out of bounds (%s)"};
inline constexpr TResourceString SDivByZero = {"0 による除算", "Division by zero"};
inline constexpr TResourceString SIntOverflow = {"整数オーバーフロー", "Integer overflow"};
inline constexpr TResourceString SAbstractError = {"抽象エラー", "Abstract error"};
inline constexpr TResourceString SIntfCastError = {"インターフェイスはサポートされていません",
                                                   "Interface not supported"};
inline constexpr TResourceString SScanLine = {"スキャンラインのインデックスが範囲を超えています",
                                              "Scan line index out of range"};
inline constexpr TResourceString SInvalidPixelFormat = {"無効なピクセル形式です", "Invalid pixel format"};
}  // namespace msg

// Replaces each "%s" of Pattern, left to right, by the next argument ("%%" is a literal %).
std::string Format(std::string_view Pattern, std::initializer_list<std::string_view> Args);
inline std::string Format(const char* Pattern, std::initializer_list<std::string_view> Args) {
  return Format(std::string_view(Pattern), Args);
}

class Exception : public std::exception {
 public:
  explicit Exception(std::string Message) : FMessage(std::move(Message)) {}
  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const noexcept { return FMessage; }
  virtual const char* ClassName() const noexcept { return "Exception"; }

 private:
  std::string FMessage;
};

#define VCL_EXCEPTION_CLASS(Name, Base)                               \
  class Name : public Base {                                          \
   public:                                                            \
    using Base::Base;                                                 \
    const char* ClassName() const noexcept override { return #Name; } \
  }

VCL_EXCEPTION_CLASS(EConvertError, Exception);
VCL_EXCEPTION_CLASS(EOutOfMemory, Exception);
VCL_EXCEPTION_CLASS(EListError, Exception);
VCL_EXCEPTION_CLASS(EAssertionFailed, Exception);
VCL_EXCEPTION_CLASS(EIntError, Exception);
VCL_EXCEPTION_CLASS(EDivByZero, EIntError);
VCL_EXCEPTION_CLASS(EIntOverflow, EIntError);
VCL_EXCEPTION_CLASS(EStreamError, Exception);
VCL_EXCEPTION_CLASS(EFileStreamError, EStreamError);
VCL_EXCEPTION_CLASS(EFOpenError, EFileStreamError);
VCL_EXCEPTION_CLASS(EFCreateError, EFileStreamError);
VCL_EXCEPTION_CLASS(EFilerError, EStreamError);
VCL_EXCEPTION_CLASS(EReadError, EFilerError);
VCL_EXCEPTION_CLASS(EWriteError, EFilerError);
VCL_EXCEPTION_CLASS(EInvalidGraphic, Exception);
VCL_EXCEPTION_CLASS(EInvalidGraphicOperation, Exception);
VCL_EXCEPTION_CLASS(EOSError, Exception);
VCL_EXCEPTION_CLASS(EAbstractError, Exception);
VCL_EXCEPTION_CLASS(EIntfCastError, Exception);

#undef VCL_EXCEPTION_CLASS

// The full path of FileName as the platform reports it in messages: relative names are
// resolved against the current directory, "." and ".." are folded, nothing is touched on disk.
std::string ExpandFileName(const std::string& FileName);

}  // namespace vcl
