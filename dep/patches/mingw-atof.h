/* Why: Csound's score sorter writes p-fields as C99 hexadecimal floats and reads
   them back with atof(), which MinGW's C runtime (msvcrt) cannot read, so every
   score would end at once; strtod() with MinGW's own stdio reads them. Forced
   into every Csound source of a Windows build (-include). */
#include <stdlib.h>
#define atof(s) strtod((s), NULL)
