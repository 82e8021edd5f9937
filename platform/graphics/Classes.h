// The platform's object root and its assignment protocol.
#pragma once

#include "PublicApi.h"

#include <functional>
#include <string>

namespace PIX32_API vcl {

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
  // The class's own name, as the platform's messages show it.
  virtual const char* ClassName() const { return "TObject"; }
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// Assign copies Source into this object. A class that does not know Source hands the
// work to Source->AssignTo(this); a class that cannot take it raises EConvertError
// with "<source class> を <destination class> に代入することはできません".
class TPersistent : public TObject {
 public:
  const char* ClassName() const override { return "TPersistent"; }
  virtual void Assign(TPersistent* Source);

 protected:
  virtual void AssignTo(TPersistent* Dest);
  // Raises the conversion error for Source (nil shows as "nil") into this class.
  [[noreturn]] void AssignError(TPersistent* Source);

  // Lets a subclass call the protected AssignTo of another object, as Assign does.
  static void CallAssignTo(TPersistent* Source, TPersistent* Dest) { Source->AssignTo(Dest); }
};

}  // namespace vcl
