# Lists the binding's flags and slots from its installed headers (gl_api.h, gl_names.h), one
# X-macro line each: GLINFO_FLAG(Has_...) for every flag, GLINFO_SLOT(gl...) for every slot.
# Usage: sed -n -f glinfo_names.sed gl_api.h gl_names.h > glinfo_names.inc
s/^#define \(Has_[A-Za-z0-9_]*\)  *glflag\[[0-9]*\]$/GLINFO_FLAG(\1)/p
s/^#define \(gl[A-Za-z0-9_]*\)  *glslot\.p[0-9]*\.\1$/GLINFO_SLOT(\1)/p
