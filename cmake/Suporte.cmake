# The shapes every subsystem folder and its tests share.

# vantor_<pasta>: every .cpp of the current folder (less those named after
# EXCETO); headers are included as "pasta/Nome.h".
function(suporte_biblioteca pasta)
  cmake_parse_arguments(ARG "" "" "EXCETO" ${ARGN})
  file(GLOB fontes CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(arquivo IN LISTS ARG_EXCETO)
    list(REMOVE_ITEM fontes ${CMAKE_CURRENT_SOURCE_DIR}/${arquivo})
  endforeach()
  add_library(vantor_${pasta} STATIC ${fontes})
  target_include_directories(vantor_${pasta} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# testes_<pasta>: every .cpp of the current test folder, linked with
# vantor_<pasta>, each test registered with CTest.
function(suporte_testes pasta)
  file(GLOB fontes CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(testes_${pasta} ${fontes})
  target_link_libraries(testes_${pasta} PRIVATE vantor_${pasta} GTest::gtest_main)
  gtest_discover_tests(testes_${pasta} DISCOVERY_TIMEOUT 60)
endfunction()

# A libFuzzer target, built only in the Clang build of scripts/fuzz.sh.
function(suporte_fuzz alvo fonte biblioteca)
  if(SUPORTE_FUZZ)
    add_executable(${alvo} ${fonte})
    target_link_libraries(${alvo} PRIVATE ${biblioteca})
    target_link_options(${alvo} PRIVATE -fsanitize=fuzzer)
  endif()
endfunction()
