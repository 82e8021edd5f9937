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

// The platform's resource strings (this system's platform speaks Japanese).
namespace msg {
inline constexpr const char* SAssignError = "%s を %s に代入することはできません";
inline constexpr const char* SFOpenErrorEx = "ファイル %s は開けません。 %s ";
inline constexpr const char* SInvalidBitmap = "ビットマップ画像が無効です";
inline constexpr const char* SReadError = "ストリームからの読み取りエラー";
inline constexpr const char* SWriteError = "ストリームへの書き込みエラー";
inline constexpr const char* SFCreateErrorEx = "ファイル %s を作成できません。 %s ";
inline constexpr const char* SOutOfMemory = "メモリが不足しています";
inline constexpr const char* SListIndexError = "リストのインデックスが範囲を超えています (%s)";
inline constexpr const char* SDivByZero = "0 による除算";
inline constexpr const char* SIntOverflow = "整数オーバーフロー";
inline constexpr const char* SAbstractError = "抽象エラー";
inline constexpr const char* SIntfCastError = "インターフェイスはサポートされていません";
inline constexpr const char* SScanLine = "スキャンラインのインデックスが範囲を超えています";
inline constexpr const char* SInvalidPixelFormat = "無効なピクセル形式です";
}  // namespace msg

// Replaces each "%s" of Pattern, left to right, by the next argument ("%%" is a literal %).
std::string Format(std::string_view Pattern, std::initializer_list<std::string_view> Args);

class Exception : public std::exception {
 public:
  explicit Exception(std::string Message) : FMessage(std::move(Message)) {}
  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const noexcept { return FMessage; }
  virtual const char* ClassName() const noexcept { return "Exception"; }

 private:
  std::string FMessage;
};

#define VCL_EXCEPTION_CLASS(Name, Base)                                      \
  class Name : public Base {                                                 \
   public:                                                                   \
    using Base::Base;                                                        \
    const char* ClassName() const noexcept override { return #Name; }        \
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
