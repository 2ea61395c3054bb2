# One static library per layer folder. Each layer sees its own folder and, through the layers it names,
# theirs; nothing else of ours is on its include path, so an include that runs the wrong way is not found
# and the build stops there.
#
#   kovra_layer(NAME [USES layer...] [LIBS library...] [EXCLUDE file...])
#
# makes the target kovra_NAME from NAME/*.cpp and NAME/*.h, less the files EXCLUDE names.
function(kovra_layer name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES;LIBS;EXCLUDE")
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${name}/*.cpp ${CMAKE_SOURCE_DIR}/${name}/*.h)
    foreach(file ${arg_EXCLUDE})
        list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${name}/${file})
    endforeach()
    add_library(kovra_${name} STATIC ${sources})

    # The layer's view of the tree: a folder holding only a link to its own source folder.
    set(view ${CMAKE_BINARY_DIR}/layers/${name})
    file(MAKE_DIRECTORY ${view})
    if(NOT EXISTS ${view}/${name})
        file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${name} ${view}/${name} SYMBOLIC)
    endif()
    target_include_directories(kovra_${name} PUBLIC ${view})

    set(uses "")
    foreach(layer ${arg_USES})
        list(APPEND uses kovra_${layer})
    endforeach()
    target_link_libraries(kovra_${name} PUBLIC ${uses} ${arg_LIBS})
    # Every program built on the layers gets full RELRO with immediate binding, as Debian's hardened
    # packages (Qt's among them) are: the symbol table is read-only from the start, and no first call
    # waits for the lazy resolver.
    target_link_options(kovra_${name} INTERFACE -Wl,-z,relro,-z,now)
endfunction()
