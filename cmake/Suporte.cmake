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

# testes_janelas_<pasta>: every .cpp of the current test folder's "janelas"
# subfolder, linked with vantor_<pasta> (or the BIBLIOTECAS given) and the
# window-test harness (testes/comum/gui: its main runs the tests inside a wx
# application on an X display of scripts/testar.sh). The script starts
# several displays, each a CTest resource "telas" of SUPORTE_VAGAS_TELA slots
# (the resource spec it passes to ctest); a window test takes one slot of one
# display and its main picks that display. ENTRADA_REAL: the tests move the
# real pointer or keyboard (wxUIActionSimulator), so they take every slot of
# their display: no other window test runs on it meanwhile. LE_A_TELA: the
# tests read their window's pixels back from the screen, so no window of
# another test may cover it meanwhile (the same whole display). The tests run
# under the shared list of the libraries' lasting blocks (testes/comum) with
# the fast unwinder; GSTREAMER: a regular expression of the tests that make
# GStreamer objects of ours, which run with the list's full stacks.
set(SUPORTE_VAGAS_TELA 4)
function(suporte_testes_janelas pasta)
  cmake_parse_arguments(ARG "ENTRADA_REAL;LE_A_TELA" "GSTREAMER" "BIBLIOTECAS" ${ARGN})
  file(GLOB fontes CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/janelas/*.cpp)
  if(NOT ARG_BIBLIOTECAS)
    set(ARG_BIBLIOTECAS vantor_${pasta})
  endif()
  add_executable(testes_janelas_${pasta} ${fontes})
  target_link_libraries(testes_janelas_${pasta} PRIVATE ${ARG_BIBLIOTECAS} testes_gui
                        testes_supressoes_janelas)
  if(ARG_ENTRADA_REAL OR ARG_LE_A_TELA)
    set(vagas ${SUPORTE_VAGAS_TELA})
  else()
    set(vagas 1)
  endif()
  gtest_discover_tests(testes_janelas_${pasta} DISCOVERY_TIMEOUT 60
                       TEST_LIST testes_janelas_${pasta}_lista
                       PROPERTIES LABELS janelas RESOURCE_GROUPS telas:${vagas})
  if(ARG_GSTREAMER)
    # Set on the discovered tests by a file CTest reads after the discovery's.
    set(arquivo "${CMAKE_CURRENT_BINARY_DIR}/testes_janelas_${pasta}_pilhas.cmake")
    file(WRITE "${arquivo}"
      "foreach(teste IN LISTS testes_janelas_${pasta}_lista)\n"
      "  if(teste MATCHES \"${ARG_GSTREAMER}\")\n"
      "    set_tests_properties(\"\${teste}\" PROPERTIES\n"
      "      ENVIRONMENT \"${SUPORTE_AMBIENTE_VAZAMENTO}\"\n"
      "      ENVIRONMENT_MODIFICATION\n"
      "        \"ASAN_OPTIONS=string_append::${SUPORTE_OPCOES_PILHAS_COMPLETAS}\")\n"
      "  endif()\n"
      "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${arquivo}")
  endif()
endfunction()
