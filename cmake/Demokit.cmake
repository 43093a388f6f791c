include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Where the package files go under the install prefix.
set(DEMOKIT_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/demokit)
set(DEMOKIT_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/demokit)
set(DEMOKIT_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/demokit)

# demokit_library(NAME [SOURCES ...] [DEPENDS ...] [PRIVATE_DEPENDS ...]
#                  [HEADERS ...] [INTERNAL ...] [NO_INSTALL] [NO_GL])
# One library per subsystem folder, demokit::NAME: static, or an interface
# library when it has no sources. Public headers are included as
# "folder/Header.h", from the repository root in the tree and from
# include/demokit once installed. HEADERS names the folder's headers that a
# program includes: the package installs those and no others. INTERNAL
# names the ones only the library includes (their names live in namespace
# demokit::internal). Every header of the folder is in one of the two lists,
# so that each new one is made public or kept back on purpose. Unless
# NO_INSTALL, the library, its public headers and its export come with the
# package, and demokit::demokit links it. PRIVATE_DEPENDS are libraries only
# the sources use: their headers stay out of a program's include path, and
# a program links them (the libraries are static) through the package.
# NO_GL promises that nothing the library links is a GL, GLU, GLUT or EGL
# library, directly or through another: demokit_check_layers holds it to that.
function(demokit_library name)
    cmake_parse_arguments(ARG "NO_INSTALL;NO_GL" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS;HEADERS;INTERNAL" ${ARGN})
    if(ARG_SOURCES)
        add_library(demokit_${name} STATIC ${ARG_SOURCES})
        set(scope PUBLIC)
    else()
        add_library(demokit_${name} INTERFACE)
        set(scope INTERFACE)
    endif()
    add_library(demokit::${name} ALIAS demokit_${name})
    set_target_properties(demokit_${name} PROPERTIES EXPORT_NAME ${name})
    target_include_directories(demokit_${name} ${scope}
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
        $<INSTALL_INTERFACE:${DEMOKIT_INSTALL_INCLUDEDIR}>)
    target_compile_features(demokit_${name} ${scope} cxx_std_17)
    target_link_libraries(demokit_${name} ${scope} ${ARG_DEPENDS})
    if(ARG_PRIVATE_DEPENDS)
        target_link_libraries(demokit_${name} PRIVATE ${ARG_PRIVATE_DEPENDS})
    endif()
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY DEMOKIT_ALL_LIBRARIES ${name})
    set_target_properties(demokit_${name} PROPERTIES DEMOKIT_FOLDER ${folder} DEMOKIT_NO_GL ${ARG_NO_GL})
    if(ARG_NO_INSTALL)
        return()
    endif()

    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(header ${headers})
        if(NOT header IN_LIST ARG_HEADERS AND NOT header IN_LIST ARG_INTERNAL)
            message(FATAL_ERROR "${folder}/${header} is neither public (HEADERS) nor internal (INTERNAL) "
                                "in demokit_library(${name}) of ${folder}/CMakeLists.txt")
        endif()
    endforeach()
    foreach(header ${ARG_HEADERS} ${ARG_INTERNAL})
        if(NOT header IN_LIST headers)
            message(FATAL_ERROR "demokit_library(${name}) lists ${header}, which is not in ${folder}/")
        endif()
    endforeach()
    list(TRANSFORM ARG_HEADERS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE public_headers)
    install(FILES ${public_headers} DESTINATION ${DEMOKIT_INSTALL_INCLUDEDIR}/${folder})
    install(TARGETS demokit_${name} EXPORT demokitTargets
            ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
    set_property(GLOBAL APPEND PROPERTY DEMOKIT_PACKAGE_LIBRARIES ${name})
    set_property(GLOBAL APPEND PROPERTY DEMOKIT_PACKAGE_DEPENDS ${ARG_DEPENDS} ${ARG_PRIVATE_DEPENDS})
endfunction()

# How demokit.pc names a dependency's imported target: a pkg-config module,
# or a linker flag where the module's own static flags would ask for more
# than the shared library needs (freeglut's name X libraries whose
# development files are rarely installed).
function(demokit_pkg_config_name target out)
    set(names
        OpenGL::GL gl
        OpenGL::GLU glu
        OpenGL::EGL egl
        GLUT::GLUT -lglut
        PNG::PNG libpng
        JPEG::JPEG libjpeg
        ZLIB::ZLIB zlib
        Libdeflate::Libdeflate libdeflate
        Zstd::Zstd libzstd
        Draco::Draco draco
        Meshoptimizer::Meshoptimizer -lmeshoptimizer)
    if(NOT target MATCHES "::")
        # A plain library name, as target_link_libraries takes it.
        set(${out} -l${target} PARENT_SCOPE)
        return()
    endif()
    list(FIND names ${target} at)
    if(at EQUAL -1 OR NOT at MATCHES "[02468]$")
        message(FATAL_ERROR "demokit.pc: no pkg-config name known for ${target}; add it to cmake/Demokit.cmake")
    endif()
    math(EXPR at "${at} + 1")
    list(GET names ${at} name)
    set(${out} ${name} PARENT_SCOPE)
endfunction()

# Called once after every library folder: the umbrella target
# demokit::demokit, the exported targets, demokitConfig.cmake with its
# version file and the Find modules of cmake/, and demokit.pc.
function(demokit_package)
    get_property(libraries GLOBAL PROPERTY DEMOKIT_PACKAGE_LIBRARIES)
    get_property(depends GLOBAL PROPERTY DEMOKIT_PACKAGE_DEPENDS)

    add_library(demokit_demokit INTERFACE)
    add_library(demokit::demokit ALIAS demokit_demokit)
    set_target_properties(demokit_demokit PROPERTIES EXPORT_NAME demokit)
    list(TRANSFORM libraries PREPEND demokit:: OUTPUT_VARIABLE targets)
    target_link_libraries(demokit_demokit INTERFACE ${targets})
    install(TARGETS demokit_demokit EXPORT demokitTargets)

    install(EXPORT demokitTargets NAMESPACE demokit:: DESTINATION ${DEMOKIT_INSTALL_CMAKEDIR})

    # Every dependency is found again where the package is used: the
    # standard ones and those of the project's own Find modules, which are
    # installed beside the config file. GLUT has a block of its own in
    # demokitConfig.cmake.in.
    set(packages OpenGL PNG JPEG ZLIB)
    file(GLOB find_modules CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/Find*.cmake)
    foreach(module ${find_modules})
        get_filename_component(package ${module} NAME_WE)
        string(REGEX REPLACE "^Find" "" package ${package})
        list(APPEND packages ${package})
    endforeach()
    set(DEMOKIT_FIND_DEPENDENCIES "")
    foreach(package ${packages})
        string(APPEND DEMOKIT_FIND_DEPENDENCIES "find_dependency(${package})\n")
    endforeach()
    configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/demokitConfig.cmake.in
        ${PROJECT_BINARY_DIR}/demokitConfig.cmake
        INSTALL_DESTINATION ${DEMOKIT_INSTALL_CMAKEDIR})
    write_basic_package_version_file(${PROJECT_BINARY_DIR}/demokitConfigVersion.cmake
        COMPATIBILITY SameMajorVersion)
    install(FILES ${PROJECT_BINARY_DIR}/demokitConfig.cmake ${PROJECT_BINARY_DIR}/demokitConfigVersion.cmake
                  ${find_modules}
            DESTINATION ${DEMOKIT_INSTALL_CMAKEDIR})

    # A static library must come before the libraries it uses on a link
    # line. Every folder is added after those it depends on, so the reverse
    # order of the folders is such an order.
    list(REVERSE libraries)
    set(DEMOKIT_PC_LIBS "")
    foreach(library ${libraries})
        get_target_property(type demokit_${library} TYPE)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            string(APPEND DEMOKIT_PC_LIBS " -ldemokit_${library}")
        endif()
    endforeach()
    set(requires "")
    set(DEMOKIT_PC_LIBS_PRIVATE "")
    list(REMOVE_DUPLICATES depends)
    foreach(dependency ${depends})
        if(NOT dependency MATCHES "^demokit::")
            demokit_pkg_config_name(${dependency} name)
            if(name MATCHES "^-")
                string(APPEND DEMOKIT_PC_LIBS_PRIVATE " ${name}")
            else()
                list(APPEND requires ${name})
            endif()
        endif()
    endforeach()
    list(JOIN requires " " DEMOKIT_PC_REQUIRES)
    # The prefix is found from the file's own place, so the installed tree
    # can move (and --prefix at install time is honoured).
    file(RELATIVE_PATH DEMOKIT_PC_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
    string(REGEX REPLACE "/$" "" DEMOKIT_PC_PREFIX ${DEMOKIT_PC_PREFIX})
    configure_file(${PROJECT_SOURCE_DIR}/cmake/demokit.pc.in ${PROJECT_BINARY_DIR}/demokit.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/demokit.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()

# Every target a target links, directly or through others, as the names the
# link interface gives them (aliases resolved).
function(demokit_link_closure target out)
    set(seen "")
    set(queue ${target})
    while(queue)
        list(POP_FRONT queue current)
        get_target_property(aliased ${current} ALIASED_TARGET)
        if(aliased)
            set(current ${aliased})
        endif()
        if(current IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${current})
        get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
        get_target_property(type ${current} TYPE)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(own ${current} LINK_LIBRARIES)
            if(own)
                list(APPEND links ${own})
            endif()
        endif()
        foreach(link ${links})
            # A static library's private links appear as $<LINK_ONLY:name>.
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
            if(TARGET ${link})
                list(APPEND queue ${link})
            endif()
        endforeach()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The folders a target's sources may include from: its own folder and those
# of every demokit library it links.
function(demokit_allowed_folders target folder out)
    demokit_link_closure(${target} closure)
    set(allowed ${folder})
    foreach(linked ${closure})
        if(linked MATCHES "^demokit_")
            get_target_property(linked_folder ${linked} DEMOKIT_FOLDER)
            if(linked_folder)
                list(APPEND allowed ${linked_folder})
            endif()
        endif()
    endforeach()
    list(REMOVE_DUPLICATES allowed)
    set(${out} ${allowed} PARENT_SCOPE)
endfunction()

# Called once after every library folder. A library marked NO_GL that links
# GL anyhow stops the configuration. What each source of a library folder
# may include goes to demokit-layers.txt in the build folder, which
# cmake/CheckLayers.cmake holds the sources to (tests/layout): a line
# "folders ..." names the library folders, then each line names a file and
# the folders it may include from. A library's headers and sources build on
# what the library links; the sources of a program in the folder (the demo)
# on what the program links. A file that includes a folder it does not
# build on, one above it, fails there.
function(demokit_check_layers)
    get_property(libraries GLOBAL PROPERTY DEMOKIT_ALL_LIBRARIES)
    set(gl_targets OpenGL::GL OpenGL::GLU OpenGL::OpenGL OpenGL::GLX OpenGL::EGL GLUT::GLUT FreeGLUT::freeglut_static)
    set(folders "")
    set(rules "")
    foreach(library ${libraries})
        get_target_property(no_gl demokit_${library} DEMOKIT_NO_GL)
        if(no_gl)
            demokit_link_closure(demokit_${library} closure)
            foreach(linked ${closure})
                if(linked IN_LIST gl_targets)
                    message(FATAL_ERROR "demokit::${library} is marked NO_GL but links ${linked}")
                endif()
            endforeach()
        endif()
        get_target_property(folder demokit_${library} DEMOKIT_FOLDER)
        list(APPEND folders ${folder})
        demokit_allowed_folders(demokit_${library} ${folder} allowed)
        list(JOIN allowed " " allowed)
        file(GLOB headers RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${folder}/*.h)
        get_property(targets DIRECTORY ${PROJECT_SOURCE_DIR}/${folder} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(header ${headers})
            string(APPEND rules "${header} ${allowed}\n")
        endforeach()
        foreach(target ${targets})
            get_target_property(type ${target} TYPE)
            if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
                continue()
            endif()
            demokit_allowed_folders(${target} ${folder} target_allowed)
            list(JOIN target_allowed " " target_allowed)
            get_target_property(sources ${target} SOURCES)
            foreach(source ${sources})
                get_filename_component(source ${source} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR}/${folder})
                file(RELATIVE_PATH source ${PROJECT_SOURCE_DIR} ${source})
                if(source MATCHES "\\.(c|cpp|h)$" AND NOT source MATCHES "^\\.\\.")
                    string(APPEND rules "${source} ${target_allowed}\n")
                endif()
            endforeach()
        endforeach()
    endforeach()
    list(JOIN folders " " folders)
    file(WRITE ${PROJECT_BINARY_DIR}/demokit-layers.txt "folders ${folders}\n${rules}")
endfunction()
