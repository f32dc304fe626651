#pragma once
// The handlers of the built-in function table (function_table.cpp), grouped
// by the file that holds them, and the helpers they share.
#include <cstdint>
#include <string>
#include <string_view>

#include "variables/functions.h"

namespace vel {

#define VEL_FUNCTION(name) \
  wchar_t* Function_##name(SetupDatabase* db, const FunctionArguments& args, wchar_t* first, wchar_t* last)

// functions_date.cpp
VEL_FUNCTION(dateadd);
VEL_FUNCTION(datediff);
VEL_FUNCTION(dateiso);
VEL_FUNCTION(datelocal);
VEL_FUNCTION(datenow);
VEL_FUNCTION(systime);

// functions_file.cpp
VEL_FUNCTION(fagec);
VEL_FUNCTION(fagem);
VEL_FUNCTION(fbase);
VEL_FUNCTION(fdatec);
VEL_FUNCTION(fdatem);
VEL_FUNCTION(fdir);
VEL_FUNCTION(fexist);
VEL_FUNCTION(fext);
VEL_FUNCTION(fname);
VEL_FUNCTION(fread);
VEL_FUNCTION(froot);
VEL_FUNCTION(fsize);
VEL_FUNCTION(ftimec);
VEL_FUNCTION(ftimem);
VEL_FUNCTION(fverf);
VEL_FUNCTION(fverfcmp);
VEL_FUNCTION(fverp);
VEL_FUNCTION(fverpcmp);
VEL_FUNCTION(lfn);
VEL_FUNCTION(sfn);
VEL_FUNCTION(srcpath);

// functions_text.cpp
VEL_FUNCTION(eval);
VEL_FUNCTION(ifte);
VEL_FUNCTION(instr);
VEL_FUNCTION(part);
VEL_FUNCTION(strlower);
VEL_FUNCTION(strsubst);
VEL_FUNCTION(strtrim);
VEL_FUNCTION(strupper);
VEL_FUNCTION(vercmp);

// functions_system.cpp
VEL_FUNCTION(errmsg);
VEL_FUNCTION(iisdata);
VEL_FUNCTION(iispath);
VEL_FUNCTION(rkaccess);
VEL_FUNCTION(service);
VEL_FUNCTION(shpath);
VEL_FUNCTION(syspath);
VEL_FUNCTION(sysval);

#undef VEL_FUNCTION

// Shared helpers.
wchar_t* WriteText(wchar_t* first, wchar_t* last, std::wstring_view text);
wchar_t* WriteEmpty(wchar_t* first, wchar_t* last);
wchar_t* WriteSigned(wchar_t* first, wchar_t* last, int64_t value);
wchar_t* WriteUnsigned(wchar_t* first, wchar_t* last, uint64_t value);
// "1", "0" or "-1" for a comparison result.
wchar_t* WriteOrder(wchar_t* first, wchar_t* last, int order);
// A decimal argument (leading blanks skipped); 0 when empty.
int32_t ArgumentInt(const wchar_t* text);

}  // namespace vel
