/*
 * Default side of the assignment protocol: Assign defers to Source's AssignTo, whose base version
 * throws EConvertError naming both classes; a null Source throws too.
 */
#include "graphics/Classes.h"

#include "graphics/SysUtils.h"

namespace vcl {

void TPersistent::Assign(TPersistent* Source) {
  if (Source != nullptr)
    Source->AssignTo(this);
  else
    AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* Dest) { Dest->AssignError(this); }

void TPersistent::AssignError(TPersistent* Source) {
  const std::string SourceName = Source != nullptr ? Source->ClassName() : "nil";
  throw EConvertError(Format(msg::SAssignError, {SourceName, ClassName()}));
}

}  // namespace vcl
