# cmake "-DFILES=a.cpp|a.h|..." [-DWINDOW_ONLY=ON] -P CheckEngineIncludes.cmake
# Fails when a file of the widget-free engine includes a widget or form header, or a concrete link class
# (only the link set knows the three links; the rest of the engine sees tcBaseExchanger). With WINDOW_ONLY
# (the profile and link folders) only widget, form and window headers count.
set(_widget_pattern
    "#[ \t]*include[ \t]*[<\"](QtWidgets|QtGui/|QWidget|QDialog|QMainWindow|QApplication|QLabel|QPushButton|QComboBox|QSpinBox|QTableWidget|QMessageBox|QFileDialog|QLayout|QFormLayout|QGridLayout|QBoxLayout|QTabWidget|QGroupBox|QFrame|QScrollArea|QProgressBar|QPixmap|Q[A-Za-z]*Edit[>\"]|ui_[^>\"]*\\.h|app/|forms/|mainwindow|simpleform|dialogs\\.h|editorfactory|editorentry)")
set(_link_pattern "#[ \t]*include[ \t]*[<\"]link/tc(serial|hid|socket)exchanger\\.h")
string(REPLACE "|" ";" FILES "${FILES}")
set(_bad "")
foreach(f ${FILES})
    if(NOT EXISTS "${f}")
        continue()
    endif()
    file(STRINGS "${f}" _lines REGEX "^[ \t]*#[ \t]*include")
    foreach(l ${_lines})
        if(l MATCHES "${_widget_pattern}")
            list(APPEND _bad "${f}: ${l}")
        elseif(NOT WINDOW_ONLY AND l MATCHES "${_link_pattern}" AND NOT f MATCHES "/linkset\\.(h|cpp)$")
            list(APPEND _bad "${f}: ${l} (only the link set includes a concrete link)")
        endif()
    endforeach()
endforeach()
if(_bad)
    list(JOIN _bad "\n  " _text)
    message(FATAL_ERROR "A widget-free folder includes what it must not:\n  ${_text}")
endif()
list(LENGTH FILES _count)
message(STATUS "Includes: no widget, form or concrete link header in ${_count} files")
