# Every third-party package of the tree is found here, once, so that module folders only
# link the imported targets. scripts/deps installs the matching Debian packages.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(glm REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)

# Asio is used standalone, header only.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(vollary_asio INTERFACE)
target_include_directories(vollary_asio SYSTEM INTERFACE "${ASIO_INCLUDE_DIR}")
target_compile_definitions(vollary_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(vollary_asio INTERFACE Threads::Threads)
add_library(asio::asio ALIAS vollary_asio)

# GLM: column-major, radians, depth 0..1 like the GPU conventions of the renderer.
add_library(vollary_glm INTERFACE)
target_link_libraries(vollary_glm INTERFACE glm::glm)
target_compile_definitions(vollary_glm INTERFACE GLM_FORCE_DEPTH_ZERO_TO_ONE GLM_FORCE_RADIANS
                                                 GLM_ENABLE_EXPERIMENTAL)
add_library(vollary::glm ALIAS vollary_glm)
