# Read by CTest, not CMake: vollary_add_tests (VollaryModule.cmake) writes, for each GoogleTest
# program, a file that sets the variables below and includes this one.
#
# One CTest test for each test suite of the program, named after the suite, runs that suite's
# tests in one process: starting a test program (loading its libraries, and under the sanitizers
# their set-up and the leak scan at exit) costs more than most single tests. Each test keeps its
# own time-out inside the process (VOLLARY_TEST_TIMEOUT, read by GoogleTestMain.cpp); CTest's
# time-out of the suite is the sum of its tests'. A suite whose every test skipped itself is
# reported as skipped.
#
# The program is asked for its tests again only when it is newer than the list made from it.
#
#   program       the test program
#   suites_file   where the CTest commands made from its list are kept
#   labels        the tests' labels
#   environment   the tests' environment
#   per_test_timeout, base_cost   seconds; the cost orders the first run of a fresh build folder

set(skipped_status 77)

if(NOT EXISTS "${suites_file}" OR "${program}" IS_NEWER_THAN "${suites_file}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${suites_file}")
    execute_process(
        COMMAND "${program}" --gtest_list_tests
        # Listing the tests loads the program's libraries, which is slow under a full suite.
        TIMEOUT 120
        RESULT_VARIABLE listed
        OUTPUT_VARIABLE listing
        ERROR_VARIABLE listing_errors)
    get_filename_component(program_name "${program}" NAME)
    if(NOT listed EQUAL 0)
        # Registered as a test that runs the listing again, so that the failure and its output
        # are reported like any other test's.
        file(WRITE "${suites_file}"
            "add_test([==[${program_name}.list-tests]==] [==[${program}]==] --gtest_list_tests)\n"
            "set_tests_properties([==[${program_name}.list-tests]==] PROPERTIES"
            " LABELS [==[${labels}]==])\n")
    else()
        # The listing names each suite on a line of its own ("Suite." or "Prefix/Suite/0.",
        # perhaps followed by a comment on its parameters), then each of its tests indented by
        # two spaces. Only the names count, and a comment may hold what a list cannot.
        string(REGEX REPLACE "#[^\n]*" "" listing "${listing}")
        string(REPLACE "\n" ";" lines "${listing}")
        set(suites)
        set(suite)
        foreach(line IN LISTS lines)
            if(line MATCHES "^([^ ]+)\\. *$")
                set(suite "${CMAKE_MATCH_1}")
                if(NOT suite MATCHES "^DISABLED_")
                    list(APPEND suites "${suite}")
                    set(count_${suite} 0)
                endif()
            elseif(line MATCHES "^  ([^ ]+)" AND DEFINED count_${suite})
                if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
                    math(EXPR count_${suite} "${count_${suite}} + 1")
                endif()
            endif()
        endforeach()
        set(commands)
        foreach(suite IN LISTS suites)
            set(count ${count_${suite}})
            if(count EQUAL 0)
                continue()
            endif()
            math(EXPR timeout "${per_test_timeout} * ${count}")
            math(EXPR cost "${base_cost} * ${count}")
            string(APPEND commands
                "add_test([==[${suite}]==] [==[${program}]==] [==[--gtest_filter=${suite}.*]==])\n"
                "set_tests_properties([==[${suite}]==] PROPERTIES\n"
                "    LABELS [==[${labels}]==] TIMEOUT ${timeout} COST ${cost}\n"
                "    SKIP_RETURN_CODE ${skipped_status}\n"
                "    ENVIRONMENT [==[${environment};VOLLARY_TEST_TIMEOUT=${per_test_timeout};"
                "VOLLARY_SKIPPED_STATUS=${skipped_status}]==])\n")
        endforeach()
        file(WRITE "${suites_file}" "${commands}")
    endif()
endif()
include("${suites_file}")
