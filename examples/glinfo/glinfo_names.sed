# Lists the binding's flags and slots from its installed headers (gl_api.h, gl_names.h), one
# X-macro line each: GLINFO_FLAG(Has_...) for every flag, GLINFO_SLOT(gl...) for every slot.
# Usage: sed -n -f glinfo_names.sed gl_api.h gl_names.h > glinfo_names.inc
s/^extern int \(Has_[A-Za-z0-9_]*\);$/GLINFO_FLAG(\1)/p
s/^#define \(gl[A-Za-z0-9_]*\)  *glslot::\1$/GLINFO_SLOT(\1)/p
