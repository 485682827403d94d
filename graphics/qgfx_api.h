#pragma once
// Export marker of the graphics library. QGFX.dll exports; QUILLX imports;
// the native build links the same sources statically.
#if defined(_WIN32) && !defined(QGFX_STATIC)
#  if defined(QGFX_BUILD)
#    define QGFX_API __declspec(dllexport)
#  else
#    define QGFX_API __declspec(dllimport)
#  endif
#else
#  define QGFX_API
#endif
