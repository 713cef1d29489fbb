# cmake --install BUILD --prefix P: the programs in P/bin, the demo data in
# P/share/yorv, where P/bin/yorv finds it (the program's own folder/../share/yorv).
# The "yorv.installed" marker sends each player's files to the player's own
# folders (XDG), even when the one installing can write the data folder.
install(TARGETS yorv yorv-setup RUNTIME DESTINATION bin)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/demo/ DESTINATION share/yorv
        PATTERN README.md EXCLUDE)
# The demo's generated parts, as tools/play.sh makes them.
install(CODE "
  set(data \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/yorv\")
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  foreach(step
      \"\${Python3_EXECUTABLE};${PROJECT_SOURCE_DIR}/tools/make_demo_data.py;\${data}\"
      \"$<TARGET_FILE:yorv-worldgen>;\${data};demo\"
      \"$<TARGET_FILE:yorv-clipgen>;\${data}/cinematics/intro.avi;64;48;10;081830:10;106070:10;c0e0ff:5\")
    execute_process(COMMAND \${step} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR \"making the demo data failed: \${step}\")
    endif()
  endforeach()
  file(WRITE \"\${data}/yorv.installed\" \"The players' files go to their own folders.\\n\")
")
