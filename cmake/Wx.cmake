# The toolkit (wxGTK 3.2), found once for the whole tree: FindwxWidgets runs
# wx-config a dozen times, seconds of every configure on a busy machine, so no
# folder calls find_package(wxWidgets) of its own. Whatever links Vantor::wx
# gets its include folders, definitions, compile flags and libraries.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)
add_library(Vantor::wx INTERFACE IMPORTED)
target_include_directories(Vantor::wx INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(Vantor::wx INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(Vantor::wx INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(Vantor::wx INTERFACE ${wxWidgets_LIBRARIES})
