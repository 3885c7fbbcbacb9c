# The Windows build's tests: the unit tests that stand on no Linux facility, with GoogleTest
# built from the sources Debian's googletest package ships, run under Wine (the toolchain's
# emulator), each test in a process of its own as on Linux.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# What these need is Linux's own: another account, a private D-Bus, OpenSSL's test CA, a panel
# process to sign, a virtual display.
file(GLOB_RECURSE FIXTURE_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/*.cpp)
list(FILTER FIXTURE_SOURCES EXCLUDE REGEX
     "/fixtures/(other_account|private_bus|test_ca|panel_process|virtual_display)\\.cpp$")
add_library(test_fixtures STATIC ${FIXTURE_SOURCES})
target_include_directories(test_fixtures PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(test_fixtures PUBLIC corvane_core)
target_compile_definitions(test_fixtures PRIVATE
  CORVANE_FAKE_LINKEDIN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fixtures/linkedin"
  CORVANE_SCENARIO_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fixtures/scenarios")
corvane_target_defaults(test_fixtures)

# Each of these tests a Linux backend or stands on a Linux facility (logind and the session bus,
# /proc's socket tables, fork(), a filesystem filled to its end, OpenSSL's trust); the Windows
# backends they stand for are listed, with what covers them, in the Windows test notes.
file(GLOB_RECURSE UNIT_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/unit/*.cpp)
list(FILTER UNIT_TEST_SOURCES EXCLUDE REGEX
     "/unit/(platform/(keep_awake|notifications|sockets)|store/(history|run_lock|answer_memory)|support/certs|panel/(entry|history_api))_test\\.cpp$")
add_executable(unit_tests ${UNIT_TEST_SOURCES})
target_include_directories(unit_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(unit_tests PRIVATE test_fixtures gtest_main gmock)
target_compile_definitions(unit_tests PRIVATE CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
corvane_target_defaults(unit_tests)
# The password-store tests that run against a real Secret Service on Linux (through
# unit/with_keyring.sh) run here against the Credential Manager itself, as one test.
# Left out, each for what it stands on that Wine or this build lacks (the same code runs in the
# Linux build's tests):
#   DriverChoice.*, Supervision.MissingSetUp*  a Windows Chrome to find and ask its version;
#                                               Wine has none, and cannot read a Linux one's
#                                               output
#   Rewrites.* that read the résumé PDF        the PDF text, which the Windows build does not
#                                               read (the panel says so)
gtest_discover_tests(unit_tests
  TEST_FILTER "-RealSecretService.*:DriverChoice.*:Supervision.MissingSetUpInItsOrderAndWordsEachWithItsField:Rewrites.CountsPerKindAndLocalDay:Rewrites.TheResumeRewriteSendsThePromptAndAnswersTheCleanedFields:Rewrites.FailuresAnswer502AndAreNeverCounted:Rewrites.TheProfileRewriteTakesAPdfPastedTextOrTheResume"
  PROPERTIES LABELS unit
  DISCOVERY_TIMEOUT 120)
add_test(NAME unit.real_credential_manager
         COMMAND unit_tests --gtest_filter=RealSecretService.*)
set_tests_properties(unit.real_credential_manager PROPERTIES LABELS unit TIMEOUT 120
                     ENVIRONMENT CORVANE_TEST_KEYRING=1)
