# Every third-party package of the tree is found here, once, so that module folders only
# link the imported targets. scripts/deps installs the matching Debian packages.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(glm REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(CLI11 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(OpenSSL REQUIRED)
# libsodium for platform/crypto: the ristretto255 group and SHA-512 its PAKE is built on.
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)

# Asio is used standalone, header only.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(vollary_asio INTERFACE)
target_include_directories(vollary_asio SYSTEM INTERFACE "${ASIO_INCLUDE_DIR}")
# Asio picks std::aligned_alloc or operator new for its handler memory from a macro only the
# standard headers define, so a unit that includes Asio first would free with the other
# allocator's counterpart; the choice is fixed for the whole tree instead.
target_compile_definitions(vollary_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED
                                                  ASIO_HAS_STD_ALIGNED_ALLOC=1)
target_link_libraries(vollary_asio INTERFACE Threads::Threads)
# Asio looks for clang's coroutines in <experimental/coroutine> only; clang 14 has the C++20
# ones (the sanitized build, with the fuzz targets, compiles the tree with clang). gcc has them too.
target_compile_definitions(vollary_asio INTERFACE ASIO_HAS_CO_AWAIT)
add_library(asio::asio ALIAS vollary_asio)

# GLM: column-major, radians, depth 0..1 like the GPU conventions of the renderer.
add_library(vollary_glm INTERFACE)
target_link_libraries(vollary_glm INTERFACE glm::glm)
target_compile_definitions(vollary_glm INTERFACE GLM_FORCE_DEPTH_ZERO_TO_ONE GLM_FORCE_RADIANS
                                                 GLM_ENABLE_EXPERIMENTAL)
add_library(vollary::glm ALIAS vollary_glm)

# Vulkan for platform/gpu. GLSL is compiled at run time with shaderc; Debian 12's shared
# libshaderc does not link, so the static libshaderc_combined.a is imported instead. On Debian
# it holds shaderc alone: glslang and SPIRV-Tools come from their own static libraries.
find_package(Vulkan 1.3 REQUIRED)
find_package(SPIRV-Tools-opt CONFIG REQUIRED)
find_package(SPIRV-Tools-link CONFIG REQUIRED)
find_package(glslang CONFIG REQUIRED)
find_library(SHADERC_COMBINED_LIBRARY NAMES libshaderc_combined.a REQUIRED)
find_path(SHADERC_INCLUDE_DIR shaderc/shaderc.h REQUIRED)
add_library(shaderc::combined STATIC IMPORTED)
set_target_properties(shaderc::combined PROPERTIES
    IMPORTED_LOCATION "${SHADERC_COMBINED_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${SHADERC_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES
        "glslang::SPIRV;glslang::glslang;SPIRV-Tools-opt;SPIRV-Tools-static;Threads::Threads")

# libpng for platform/image.
find_package(PNG REQUIRED)

# SDL2 for platform/window, platform/audio and platform/haptics (imported target SDL2::SDL2).
find_package(SDL2 REQUIRED)

# libcurl for platform/net; cpp-httplib serves the loopback hub of the net and telemetry tests.
find_package(CURL REQUIRED)
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

# Cairo and Pango for platform/draw (imported target PkgConfig::PANGOCAIRO brings cairo too).
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)

# SQLite for platform/gamecenter (imported target SQLite::SQLite3).
find_package(SQLite3 REQUIRED)
