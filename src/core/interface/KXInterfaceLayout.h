#pragma once

/** The interface objects carry an operation table, so they are not standard-layout and `offsetof` on them is only
    conditionally supported. GCC and Clang both lay such a class out exactly as written and answer `offsetof` for it;
    these two lines silence their warning around the layout checks only. */
#if defined(__GNUC__) || defined(__clang__)
 #define KX_BEGIN_LAYOUT_CHECKS _Pragma ("GCC diagnostic push") _Pragma ("GCC diagnostic ignored \"-Winvalid-offsetof\"")
 #define KX_END_LAYOUT_CHECKS   _Pragma ("GCC diagnostic pop")
#else
 #define KX_BEGIN_LAYOUT_CHECKS
 #define KX_END_LAYOUT_CHECKS
#endif
