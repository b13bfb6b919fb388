# Every outside library the project uses, found once and exposed as an imported target `dep::<name>`.
# The Debian packages that provide them are listed in tools/deps.txt.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(LUA54 REQUIRED IMPORTED_TARGET lua5.4)
add_library(dep::lua ALIAS PkgConfig::LUA54)

find_library(LPEG_LIB NAMES liblua5.4-lpeg.a REQUIRED)
find_path(LPEG_INCLUDE NAMES lua-lpeg.h PATHS /usr/include/lua5.4 REQUIRED)
add_library(dep_lpeg INTERFACE)
target_link_libraries(dep_lpeg INTERFACE ${LPEG_LIB} dep::lua)
target_include_directories(dep_lpeg INTERFACE ${LPEG_INCLUDE})
add_library(dep::lpeg ALIAS dep_lpeg)

find_library(LUACJSON_LIB NAMES liblua5.4-cjson.a)   # benchmarks only

find_package(RapidJSON REQUIRED)
add_library(dep_rapidjson INTERFACE)
target_include_directories(dep_rapidjson SYSTEM INTERFACE ${RapidJSON_INCLUDE_DIRS} ${RAPIDJSON_INCLUDE_DIRS})
target_compile_definitions(dep_rapidjson INTERFACE RAPIDJSON_HAS_STDSTRING=1)
add_library(dep::rapidjson ALIAS dep_rapidjson)

find_package(Protobuf REQUIRED)
add_library(dep_protobuf INTERFACE)
target_link_libraries(dep_protobuf INTERFACE protobuf::libprotobuf)
add_library(dep::protobuf ALIAS dep_protobuf)

find_package(CURL REQUIRED)
add_library(dep::curl ALIAS CURL::libcurl)

find_package(ZLIB REQUIRED)
add_library(dep::zlib ALIAS ZLIB::ZLIB)

find_package(OpenSSL REQUIRED)
add_library(dep_openssl INTERFACE)
target_link_libraries(dep_openssl INTERFACE OpenSSL::SSL OpenSSL::Crypto)
add_library(dep::openssl ALIAS dep_openssl)

find_package(pugixml REQUIRED)
add_library(dep::pugixml ALIAS pugixml::pugixml)

pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
add_library(dep::re2 ALIAS PkgConfig::RE2)

# Pictures from outside the program are decoded by libpng and libjpeg-turbo; stb only writes our own.
find_package(PNG REQUIRED)
add_library(dep::png ALIAS PNG::PNG)
find_package(JPEG REQUIRED)
add_library(dep::jpeg ALIAS JPEG::JPEG)

add_library(dep_stb INTERFACE)
target_include_directories(dep_stb SYSTEM INTERFACE /usr/include/stb)
add_library(dep::stb ALIAS dep_stb)

pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
add_library(dep::egl ALIAS PkgConfig::EGL)
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
add_library(dep::gles ALIAS PkgConfig::GLESV2)

find_package(glm REQUIRED)
add_library(dep_glm INTERFACE)
target_link_libraries(dep_glm INTERFACE glm::glm)
target_compile_definitions(dep_glm INTERFACE GLM_FORCE_XYZW_ONLY=0 GLM_ENABLE_EXPERIMENTAL=1)
add_library(dep::glm ALIAS dep_glm)

add_library(dep_asio INTERFACE)
target_compile_definitions(dep_asio INTERFACE ASIO_STANDALONE=1 ASIO_NO_DEPRECATED=1)
target_link_libraries(dep_asio INTERFACE Threads::Threads)
add_library(dep::asio ALIAS dep_asio)

find_package(Bullet REQUIRED)
add_library(dep_bullet INTERFACE)
target_include_directories(dep_bullet SYSTEM INTERFACE ${BULLET_INCLUDE_DIRS})
target_link_libraries(dep_bullet INTERFACE ${BULLET_LIBRARIES})
add_library(dep::bullet ALIAS dep_bullet)

find_library(DETOUR_LIB NAMES Detour REQUIRED)
find_library(RECAST_LIB NAMES Recast REQUIRED)
find_path(DETOUR_INCLUDE NAMES DetourNavMesh.h PATH_SUFFIXES recastnavigation REQUIRED)
add_library(dep_detour INTERFACE)
target_include_directories(dep_detour SYSTEM INTERFACE ${DETOUR_INCLUDE})
target_link_libraries(dep_detour INTERFACE ${DETOUR_LIB} ${RECAST_LIB})
add_library(dep::detour ALIAS dep_detour)

find_package(Freetype REQUIRED)
add_library(dep::freetype ALIAS Freetype::Freetype)
set(KESTREL_DEFAULT_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
# Glyphs the default font lacks (Chinese, Korean) come from this one.
set(KESTREL_FALLBACK_FONT "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc")

# Debian builds cpp-httplib as a shared library (with TLS, zlib and brotli); its pkg-config file gives
# the matching compile definitions, which the header's declarations depend on.
pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_library(dep_httplib INTERFACE)
target_link_libraries(dep_httplib INTERFACE PkgConfig::CPPHTTPLIB dep::openssl Threads::Threads)
add_library(dep::httplib ALIAS dep_httplib)

# The desktop window.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
add_library(dep::sdl2 ALIAS PkgConfig::SDL2)

find_package(CLI11 CONFIG REQUIRED)
add_library(dep::cli11 ALIAS CLI11::CLI11)

find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
