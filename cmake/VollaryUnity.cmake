# Unity batches whose includes are spelled relative to the batch.
#
# CMake's own unity build writes every batch as #include "/absolute/path/of/the/source" lines,
# so a clone of the tree in another folder compiles batches of other bytes, and the compiler
# cache, which hashes a batch's text, can reuse nothing between clones. These batches include
# each source by its path relative to the batch's folder, which is the same in every clone whose
# build folder lies at the same place under its top.
#
# vollary_write_unity_batches(<folder>...)
# Replaces the sources of every target defined in the folders given, and in the folders below
# them, by batches of eight (C and C++ apart), in the order of the target's sources. A source
# that must be compiled on its own (options or definitions of its own, or
# SKIP_UNITY_BUILD_INCLUSION) stays as it is; the batched ones stay in the target as headers, so
# that they still show in the target's list and a change to one rebuilds its batch.
set(VOLLARY_UNITY_BATCH_SIZE 8)

function(vollary_batch_target_sources target)
    get_target_property(type ${target} TYPE)
    get_target_property(imported ${target} IMPORTED)
    if(imported OR type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_folder ${target} SOURCE_DIR)
    get_target_property(binary_folder ${target} BINARY_DIR)
    set(batch_folder "${binary_folder}/CMakeFiles/${target}.dir/batches")
    foreach(language cxx c)
        if(language STREQUAL "cxx")
            set(pattern "\\.(cpp|cc|cxx)$")
        else()
            set(pattern "\\.c$")
        endif()
        set(batch_index 0)
        set(in_batch 0)
        set(batch_text "")
        set(batched "")
        foreach(source IN LISTS sources)
            if(NOT source MATCHES "${pattern}" OR source MATCHES "^\\$<")
                continue()
            endif()
            # Properties are looked up by full path, as this runs in the top folder. A relative
            # path is the target's source folder's, or its build folder's for a generated file.
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_folder}" OUTPUT_VARIABLE path)
            if(NOT IS_ABSOLUTE "${source}" AND NOT EXISTS "${path}")
                cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${binary_folder}"
                           OUTPUT_VARIABLE path)
            endif()
            # A source another target of the folder batched already is marked as a header, and
            # still belongs in this target's batches.
            get_source_file_property(batched_before "${path}" TARGET_DIRECTORY ${target}
                                     VOLLARY_BATCHED)
            set(skip FALSE)
            foreach(property HEADER_FILE_ONLY SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS
                             COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
                get_source_file_property(value "${path}" TARGET_DIRECTORY ${target} ${property})
                if(value AND NOT (property STREQUAL "HEADER_FILE_ONLY" AND batched_before))
                    set(skip TRUE)
                endif()
            endforeach()
            if(skip)
                continue()
            endif()
            file(RELATIVE_PATH relative "${batch_folder}" "${path}")
            string(APPEND batch_text "#include \"${relative}\"\n")
            list(APPEND batched "${path}")
            math(EXPR in_batch "${in_batch} + 1")
            if(in_batch EQUAL VOLLARY_UNITY_BATCH_SIZE)
                vollary_write_batch()
            endif()
        endforeach()
        if(in_batch GREATER 0)
            vollary_write_batch()
        endif()
        if(batched)
            set_source_files_properties(${batched} TARGET_DIRECTORY ${target}
                                        PROPERTIES HEADER_FILE_ONLY ON VOLLARY_BATCHED ON)
        endif()
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
endfunction()

# Writes the batch collected so far (a macro: it updates the caller's batch variables) only
# when its text changed, so that a new configure run rebuilds nothing.
macro(vollary_write_batch)
    if(language STREQUAL "c")
        set(batch "${batch_folder}/batch_${batch_index}.c")
    else()
        set(batch "${batch_folder}/batch_${batch_index}.cpp")
    endif()
    file(CONFIGURE OUTPUT "${batch}" CONTENT "${batch_text}" @ONLY)
    target_sources(${target} PRIVATE "${batch}")
    math(EXPR batch_index "${batch_index} + 1")
    set(in_batch 0)
    set(batch_text "")
endmacro()

function(vollary_write_unity_batches)
    foreach(folder IN LISTS ARGN)
        get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            vollary_batch_target_sources(${target})
        endforeach()
        get_property(subfolders DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
        if(subfolders)
            vollary_write_unity_batches(${subfolders})
        endif()
    endforeach()
endfunction()
