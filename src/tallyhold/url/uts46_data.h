#ifndef URL_UTS46_DATA_H_
#define URL_UTS46_DATA_H_

// The built-in ICU data: a package that holds only the UTS 46 mapping data, for
// udata_setCommonData. The library exports it under the name that ICU gives such entry points.
extern "C" const void* uprv_getICUData_uts46();

#endif  // URL_UTS46_DATA_H_
