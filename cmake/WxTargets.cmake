# wx::base: the toolkit's non-GUI library only; wx::gui: core + base.
execute_process(COMMAND ${wxWidgets_CONFIG_EXECUTABLE} --cxxflags
                OUTPUT_VARIABLE _wx_cxxflags OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${wxWidgets_CONFIG_EXECUTABLE} --libs base
                OUTPUT_VARIABLE _wx_base_libs OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${wxWidgets_CONFIG_EXECUTABLE} --libs core,base
                OUTPUT_VARIABLE _wx_gui_libs OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(_wx_cxxflags UNIX_COMMAND "${_wx_cxxflags}")
separate_arguments(_wx_base_libs UNIX_COMMAND "${_wx_base_libs}")
separate_arguments(_wx_gui_libs UNIX_COMMAND "${_wx_gui_libs}")

# Both use the same compile flags (a target may link both); what keeps the
# window-free libraries honest is that wx::base links no GUI library, so a
# GUI call there fails to link in the tests and tools that use them.
add_library(wx_base_iface INTERFACE)
target_compile_options(wx_base_iface INTERFACE ${_wx_cxxflags})
target_link_libraries(wx_base_iface INTERFACE ${_wx_base_libs})
add_library(wx::base ALIAS wx_base_iface)

add_library(wx_gui_iface INTERFACE)
target_compile_options(wx_gui_iface INTERFACE ${_wx_cxxflags})
target_link_libraries(wx_gui_iface INTERFACE ${_wx_gui_libs})
add_library(wx::gui ALIAS wx_gui_iface)
