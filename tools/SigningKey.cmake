# Where the secret key that signs the module package lives: given with -DPLINKETT_MODULE_SIGNING_KEY=FILE
# (128 hexadecimal digits), or made once in the build folder. Included by module/ and tools/.
set(PLINKETT_MODULE_SIGNING_KEY "" CACHE FILEPATH "Secret key that signs the module package (made in the build folder when empty)")
if(PLINKETT_MODULE_SIGNING_KEY)
    set(PLINKETT_SECRET_KEY_FILE "${PLINKETT_MODULE_SIGNING_KEY}")
else()
    set(PLINKETT_SECRET_KEY_FILE "${CMAKE_BINARY_DIR}/module-signing/secret.key")
endif()
set(PLINKETT_TRUSTED_KEY_HEADER "${CMAKE_BINARY_DIR}/generated/PlinkettTrustedKey.h")
