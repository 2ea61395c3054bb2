# The seven pictures and the typefaces are built into the binary as Qt
# resources, stored uncompressed so that they are read in place.
set(KOVRA_FONT_DIR_DEJAVU /usr/share/fonts/truetype/dejavu)
set(KOVRA_FONT_DIR_LIBERATION /usr/share/fonts/truetype/liberation)
set(KOVRA_FONTS
    ${KOVRA_FONT_DIR_DEJAVU}/DejaVuSansCondensed.ttf
    ${KOVRA_FONT_DIR_DEJAVU}/DejaVuSansCondensed-Bold.ttf
    ${KOVRA_FONT_DIR_LIBERATION}/LiberationSans-Regular.ttf
    ${KOVRA_FONT_DIR_LIBERATION}/LiberationSans-Bold.ttf)

set(KOVRA_QRC ${CMAKE_BINARY_DIR}/kovra_resources.qrc)
file(GLOB KOVRA_ASSETS CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/assets/*.jpg ${CMAKE_SOURCE_DIR}/assets/*.bmp ${CMAKE_SOURCE_DIR}/assets/*.png)
set(_qrc "<RCC>\n  <qresource prefix=\"/\">\n")
foreach(_asset ${KOVRA_ASSETS})
    get_filename_component(_name ${_asset} NAME)
    string(APPEND _qrc "    <file alias=\"assets/${_name}\">${_asset}</file>\n")
endforeach()
foreach(_font ${KOVRA_FONTS})
    get_filename_component(_name ${_font} NAME)
    string(APPEND _qrc "    <file alias=\"fonts/${_name}\">${_font}</file>\n")
endforeach()
string(APPEND _qrc "  </qresource>\n</RCC>\n")
file(GENERATE OUTPUT ${KOVRA_QRC} CONTENT "${_qrc}")
set_source_files_properties(${KOVRA_QRC} PROPERTIES GENERATED TRUE)
set(KOVRA_RESOURCE_FILES ${KOVRA_QRC})
set(CMAKE_AUTORCC_OPTIONS "--no-compress")
