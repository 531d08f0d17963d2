// Gives the repc-generated source header a translation unit, so AUTOMOC emits its meta-object code.
#include <ServiceApi/rep_ServiceApi_source.h>
